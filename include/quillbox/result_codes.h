/* Every result code the library returns, in one list, grouped by the layer
 * that gives it. 0 is success everywhere. The numbers are part of the
 * interface (callers compare with them) and never change.
 *
 * A few numbers name more than one failure; which one is meant follows from
 * the operation that returned it, and its error text says more:
 *   1    the methods' "failed, see whaterror"; create_table's refusal of the
 *        fields (kNewFieldsRefused); tag_create's refusal of the tag's name
 *        (kInvalidTagName); a write refused for an index it can't keep
 *        (kIndexNotKept).
 *   80   the operating system's "file exists" (kFileExists); a tag build's
 *        "no memory to sort the keys" (kNoSortMemory).
 *   160  a companion file that can't be opened or made: the memo file
 *        (kMemoFileFailed) or a new multiple-index file (kMdxCreateFailed).
 *   205, 620  the header or a field descriptor: read at open (kHeaderReadFailed,
 *        kDescriptorReadFailed), written at create (kFieldNamesWriteFailed,
 *        kDescriptorWriteFailed).
 *
 * Plain C (C11) and C++: in C++ the names live in namespace quillbox. */
#ifndef QUILLBOX_RESULT_CODES_H
#define QUILLBOX_RESULT_CODES_H

#ifdef __cplusplus
namespace quillbox {
#endif

/* ---- Operating system's file services: passed on as they come ------------- */
enum quillbox_os_code {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,       /* also a directory, a read-only file or file system */
  kInvalidHandle = 6,      /* a handle this library did not open */
  kNotEnoughMemory = 8,
  kGeneralFailure = 31,    /* any failure without a code of its own */
  kLockViolation = 33,     /* another handle holds the range locked */
  kDiskFull = 39,          /* also over a quota or the file-size limit */
  kFileExists = 80,
  kInvalidParameter = 87,
  kNegativeSeek = 131,
  kNameTooLong = 206
};

/* ---- Table header and creation ------------------------------------------ */
enum quillbox_header_code {
  kNewFieldsRefused = 1,         /* create_table: the fields are not a valid table */
  kHeaderReadFailed = 205,       /* header missing, short or inconsistent */
  kFieldNamesWriteFailed = 205,  /* create: the header's write */
  kNoRecordMemory = 400,         /* no memory for the record buffer */
  kHeaderSeekFailed = 407,
  kHeaderWriteFailed = 408,
  kDescriptorReadFailed = 620,   /* a field descriptor can't be read whole */
  kDescriptorWriteFailed = 620,  /* create: a field descriptor's write */
  kTerminatorReadFailed = 630    /* no descriptor terminator */
};

/* ---- Records: reads, locks and writes ----------------------------------- */
enum quillbox_record_code {
  kIndexNotKept = 1,         /* an open index tag keeps keys this library can't build
                                (dBASE IV's numeric and date keys): nothing written,
                                the error text names the tag */
  kRecordLocked = 171,       /* another handle holds the record locked */
  kDuplicateKey = 222,       /* a unique index already holds the record's key */
  kSeekFailed = 700,         /* the table file can't be positioned; nothing written */
  kRecordReadFailed = 711,
  kShortRecordRead = 715,
  kLockFailed = 716,         /* the record lock can't be taken */
  kTableBusy = 717,          /* another writer kept the table past change_lock_timeout; nothing written */
  kRecordWriteFailed = 718,
  kShortRecordWrite = 719,
  kEndMarkerWriteFailed = 720, /* the end-of-file marker behind a new record */
  kChangesRefused = 730        /* the table can be read but not changed; the error text says why */
};

/* ---- Memo files ---------------------------------------------------------- */
enum quillbox_memo_code {
  kMemoFileFailed = 160,        /* the memo file can't be opened or made */
  kMemoNameNoMemory = 600,      /* no memory for the memo file's name */
  kMemoWriteAtBlockZero = 1010, /* 512-byte blocks: a text may never go to block 0 */
  kMemoWriteFailed = 1020,      /* 512-byte blocks: the text's write */
  kMemoSizeFailed = 1030        /* 512-byte blocks: growing the file or its next-free header */
};

/* Block-header layout: placing a text fails, each after a message. */
enum quillbox_block_memo_code {
  kChainReadFailed = -1020,       /* reading a free run's link and size */
  kChainBroken = -1021,           /* the chain leads into a text, loops or leaves the file */
  kChainCutShort = -1023,         /* the file ends inside a run's first 8 bytes */
  kTextHeaderWriteFailed = -1024, /* a text's signature and length */
  kTextWriteFailed = -1026,
  kFileSizeFailed = -1027,        /* growing the file for a text at its end */
  kLinkWriteFailed = -1028,       /* linking a run's predecessor onwards */
  kFreeRunWriteFailed = -1029,    /* freeing old blocks: their link and size */
  kFreeLengthReadFailed = -1030,  /* freeing old blocks: reading the old length */
  kFreeChainWriteFailed = -1032   /* freeing old blocks: the predecessor's link to them */
};

/* ---- Multiple-index files and tags --------------------------------------- */
enum quillbox_mdx_code {
  kInvalidTagName = 1,       /* not 1-10 letters, digits or '_' starting with a letter */
  kNoSortMemory = 80,        /* a tag build has no memory to sort the keys */
  kMdxFileError = 150,       /* open failed, header unusable, header write failed */
  kMdxDescriptorError = 152, /* descriptor read or write, unknown key field */
  kMdxTagHeaderError = 153,  /* tag header read, write, or unusable */
  kMdxSizeError = 154,       /* file size, pages, tag count (47 at most) */
  kMdxPageWriteFailed = 155, /* a page's write */
  kMdxCreateFailed = 160,    /* the new file can't be created */
  kFieldNotKeyable = 162,    /* a memo, logical or float field */
  kTagNameInUse = 163,       /* also: the expression names a field the table lacks */
  kKeyTooShort = 165,        /* the key has no bytes */
  kKeyTooLong = 166,         /* over 100 bytes, or an expression of 220 characters or more */
  kNoSuchTag = 254           /* no tag of that name */
};

/* ---- Key files (.ndx) ------------------------------------------------------
 * A key-file definition is refused with the codes of the tag definitions
 * above: kFieldNotKeyable (162), kKeyTooShort (165, the expression names no
 * field), kKeyTooLong (166, over 100 bytes or an expression of more than 487
 * characters). */
enum quillbox_ndx_code {
  kKeyFileError = 150,        /* open failed; anchor unreadable, unusable or unwritable; a
                                 damaged page or page chain; a page write failed */
  kKeyFieldMissing = 152,     /* open: the expression names a field the table lacks */
  kKeyFileCreateFailed = 160, /* define: the file can't be created (or exists) */
  kUnknownKeyField = 163      /* define: the expression names a field the table lacks */
};

/* ---- Index upkeep around a record write ----------------------------------- */
enum quillbox_index_code {
  /* write, update: an index could not be changed (a write failed, or its
   * file proved damaged on the way). The change is taken back; the error text
   * names the tag or key file and its own code, and any file that could not
   * be put back. */
  kIndexWriteFailed = 151
};

/* ---- The object runtime (reported through SOMError) ---------------------- */
/* Codes whose last digit is 9 are fatal: the default handler prints the code
 * and ends the program. */
#define SOMERROR_BadVersion 20079      /* a class version not offered was asked for */
#define SOMERROR_CouldNotStartup 20149 /* no class manager */
#define SOMERROR_NoParentClass 20219   /* the parent class can't be found */
#define SOMERROR_NotAnObject 20309     /* somTestCls: null or not of the class */
#define SOMERROR_BadToken 20319        /* a token of a method the object lacks */
#define SOMERROR_NoMethod 20329        /* dispatch: no method of that id */
#define SOM_IsFatal(code) ((code) % 10 == 9)

/* ---- The class's C binding ------------------------------------------------ */
/* A C call on something that is not a vellum object, after SOMError. */
#define VELLUM_NOT_CALLED (-1)

#ifdef __cplusplus
}  /* namespace quillbox */
#endif

#endif /* QUILLBOX_RESULT_CODES_H */
