// Taking back a change that spans several files.
//
// While a WriteJournal is open on a thread, every write_at and resize_file of
// that thread (platform/file_services.h) first keeps what it is about to
// change: for each file its size at the first change, and the bytes a write
// replaces inside the file as it stood then. undo() writes the kept bytes
// back, latest first, and gives every file its old size, so a change that
// fails half-way can be taken back whole. Keeping costs one read of the bytes
// a write replaces, none where the writer knows them (write_replacing);
// bytes written behind a file's old end cost nothing.
//
// A journal opened inside another hands what it kept to the outer one when it
// closes without undo, so the outer undo takes back both.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file_services.h"
#include "platform/held_signal.h"

namespace quillbox {

class WriteJournal {
 public:
  WriteJournal();
  ~WriteJournal();
  WriteJournal(const WriteJournal&) = delete;
  WriteJournal& operator=(const WriteJournal&) = delete;

  // The journal open on this thread, or null.
  static WriteJournal* active();

  // Keep what a write of `count` bytes at `offset`, or a change of the file's
  // size to `size`, is about to replace. The return code of the position
  // and read calls this takes; after a nonzero one the change must not be made.
  // `replaced`, when given, holds the bytes the write replaces as the file
  // holds them; else they are read, without looking for other processes'
  // locks: the write itself looks for them, and is refused on one.
  [[nodiscard]] uint32_t keep_write(FileHandle h, int64_t offset, uint32_t count, const void* replaced = nullptr);
  [[nodiscard]] uint32_t keep_resize(FileHandle h, uint64_t size);
  // The caller knows the file's size now: its first change need not ask.
  void note_size(FileHandle h, uint64_t size);

  // A write refused before it wrote a byte changed nothing: what keep_write
  // kept for it is forgotten, so that an undo does not try to write those
  // bytes back (a write refused for another process's lock would be refused
  // again, and the file taken for half-changed).
  size_t kept_count() const { return replaced_.size(); }
  void forget_kept_after(size_t count);

  // Whether any write or size change was asked for since the journal opened
  // (made or not: the caller may have changed its state in memory first).
  bool asked() const { return asked_; }

  // Puts every file back as it stood when the journal opened (nothing is kept
  // meanwhile) and forgets what it kept. The handles of the files it could
  // not put back whole; empty when all are restored.
  std::vector<FileHandle> undo();

 private:
  // Bytes a write replaced: bytes_[start, start + length) were at `offset`.
  struct Replaced {
    FileHandle handle;
    int64_t offset;
    size_t start;
    size_t length;
  };
  struct FileStart {
    FileHandle handle;
    uint64_t size;     // when the journal first met the file
    bool changed_size; // a write went past that size, or the size was set
  };
  // The file's entry, made (with its size) at the first meeting.
  FileStart* start_of(FileHandle h, uint32_t* rc);
  // Keeps the bytes of [offset, end) that lie inside the file's old size:
  // from `replaced` (the bytes from `offset` on) when given, else read
  // (`owned`: without looking for other processes' locks).
  uint32_t keep_bytes(const FileStart& file, int64_t offset, uint64_t end, bool owned,
                      const void* replaced = nullptr);
  void hand_to(WriteJournal& outer);

  // The writes of a change can reach the file-size limit: its signal is held
  // once for them all.
  HeldSignal size_limit_{SIGXFSZ};
  // What the journal keeps. Every change opens a journal: a closing one
  // leaves its emptied vectors to the thread's next (spare_), so that keeping
  // costs no allocation once they have grown.
  struct Storage {
    std::vector<Replaced> replaced;
    std::vector<uint8_t> bytes;
    std::vector<FileStart> files;
  };
  static thread_local Storage spare_;

  std::vector<Replaced> replaced_;
  std::vector<uint8_t> bytes_;  // the kept bytes of replaced_, one after another
  std::vector<FileStart> files_;
  bool asked_ = false;
  WriteJournal* outer_;
};

}  // namespace quillbox
