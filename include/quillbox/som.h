/* The object runtime the `vellum` class lives in: a small System Object Model.
 *
 * Every object begins with a pointer to its class's method table. A class is
 * itself an object (of class SOMClass); the class manager finds classes by
 * name. A method is called through its token: somTestCls checks that the
 * object is of the class that introduced the method, somResolve takes the
 * procedure from the object's method table, and the caller calls it with the
 * object first. Instance data is reached with a data token (somDataResolve).
 *
 * Methods of the runtime's own classes are reached the same way, through the
 * tokens in SOMObjectClassData, SOMClassClassData and SOMClassMgrClassData;
 * the *_proc types below give their signatures.
 *
 * Threads: the classes and the class manager are made on first use
 * (somEnvironmentNew, a class's *NewClass) and kept in process-wide state
 * without a lock: make them before threads start. SOMError and SOM_TraceLevel
 * are process-wide too: set them before threads start. After that, objects
 * may be made, used and released from any thread, each object by one thread
 * at a time; somIdFromString may be called from several threads at once.
 *
 * Plain C (C11); usable from C++. */
#ifndef QUILLBOX_SOM_H
#define QUILLBOX_SOM_H

#include <stdint.h>

#include "quillbox/export.h"
#include "quillbox/result_codes.h"

/* Every SOMEXTERN declaration is exported by the shared library. */
#ifdef __cplusplus
#define SOMEXTERN extern "C" QUILLBOX_API
#else
#define SOMEXTERN extern QUILLBOX_API
#endif

typedef struct SOMAny SOMAny; /* every object; its layout is the runtime's own */
typedef SOMAny SOMObject;
typedef SOMAny SOMClass;
typedef SOMAny SOMClassMgr;

typedef const char* somString;
typedef somString* somId;           /* a pointer to a text pointer */
typedef void* somToken;
typedef somToken somMToken;         /* names a method; valid in every descendant class */
typedef somToken somDToken;         /* names a stretch of instance data */
typedef struct somMethodTab somMethodTab;
typedef void somMethodProc(void);   /* a method procedure, cast to its real type to call */
typedef intptr_t somWord;           /* one word of an argument list */

/* Apply stubs: call a method with its arguments taken from a list of words.
 * Integer methods return their result widened to long, address methods as
 * void*. */
typedef long somApplyIntProc(SOMObject* self, somId method_id, somId descriptor,
                             const somWord* args);
typedef void* somApplyAddrProc(SOMObject* self, somId method_id, somId descriptor,
                               const somWord* args);

typedef void somClassInitRoutine(SOMClass* parent, SOMClass* metaclass);

/* One entry of a class's static method table: where the method's token goes,
 * its id and descriptor, its procedure and its two stubs. */
typedef struct somStaticMethod_t {
  somMToken* classData;
  somId methodId;
  somId methodDescriptor;
  somMethodProc* method;
  somMethodProc* redispatchStub;
  somMethodProc* applyStub;
} somStaticMethod_t;

/* ---- Errors ------------------------------------------------------------ */

/* The runtime's codes (SOMERROR_...) are in result_codes.h. A code whose last
 * digit is 9 is fatal: the default handler prints it and ends the program. A
 * program that wants to go on installs its own handler in SOMError; the
 * runtime and the class then return null results. */

typedef void somErrorHandler(int code, const char* file_name, int line_number);
SOMEXTERN somErrorHandler* SOMError;

/* ---- Output and trace -------------------------------------------------- */

SOMEXTERN int SOM_TraceLevel; /* above 0: each method prints a trace line */
SOMEXTERN int somPrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/* ---- Environment, ids, resolution -------------------------------------- */

SOMEXTERN SOMClassMgr* SOMClassMgrObject;
/* Builds the runtime's classes and its class manager on the first call;
 * later calls return the class manager in use (null if a program cleared it). */
SOMEXTERN SOMClassMgr* somEnvironmentNew(void);
SOMEXTERN SOMClass* SOMObjectNewClass(int32_t major, int32_t minor);
/* The same text always gives the same id. */
SOMEXTERN somId somIdFromString(const char* text);

/* The object when it is of `cls` or a class derived from it; otherwise
 * SOMERROR_NotAnObject is reported with the caller's file and line, and null
 * returned. */
SOMEXTERN SOMObject* somTestCls(SOMObject* object, SOMClass* cls, const char* file_name,
                                int line_number);
/* The procedure for `token` in the object's class; null (after
 * SOMERROR_BadToken) when the object is null or its class lacks the method. */
SOMEXTERN somMethodProc* somResolve(SOMObject* object, somMToken token);
/* The procedure for `token` in a parent's method table, for overrides that
 * call their parent's method. */
SOMEXTERN somMethodProc* somParentResolve(const somMethodTab* parent_mtab, somMToken token);
SOMEXTERN void* somDataResolve(SOMObject* object, somDToken token);
/* Calls the new class's initialisation routine with its parent and metaclass;
 * the routine keeps the class it makes in *class_under_construction. */
SOMEXTERN void somConstructClass(somClassInitRoutine* init_routine, SOMClass* parent,
                                 SOMClass* metaclass, SOMClass** class_under_construction);

/* ---- SOMObject --------------------------------------------------------- */

typedef void SOMObject_somInit_proc(SOMObject* self);   /* after allocation */
typedef void SOMObject_somUninit_proc(SOMObject* self); /* before release */
typedef void SOMObject_somFree_proc(SOMObject* self);   /* uninit and release */
typedef SOMClass* SOMObject_somGetClass_proc(SOMObject* self);

typedef struct SOMObjectClassDataStructure {
  SOMClass* classObject;
  somMToken somInit;
  somMToken somUninit;
  somMToken somFree;
  somMToken somGetClass;
} SOMObjectClassDataStructure;
SOMEXTERN SOMObjectClassDataStructure SOMObjectClassData;

/* The dispatch routines find a method by id in the object's class and call
 * its apply stub with the argument list. Redispatch stubs use them. */
typedef long somDispatchIntProc(SOMObject* self, somId method_id, somId descriptor,
                                const somWord* args);
typedef void* somDispatchAddrProc(SOMObject* self, somId method_id, somId descriptor,
                                  const somWord* args);

typedef struct SOMObjectCClassDataStructure {
  const somMethodTab* parentMtab;
  somDToken instanceDataToken;
  somDispatchIntProc* somDispatchL;  /* integer results */
  somDispatchAddrProc* somDispatchA; /* address results */
} SOMObjectCClassDataStructure;
SOMEXTERN SOMObjectCClassDataStructure SOMObjectCClassData;

/* ---- SOMClass ---------------------------------------------------------- */

typedef SOMObject* SOMClass_somNew_proc(SOMClass* self); /* null when out of memory */
typedef void SOMClass_somInitClass_proc(SOMClass* self, const char* class_name,
                                        SOMClass* parent, long instance_size,
                                        int max_static_methods, int32_t major,
                                        int32_t minor);
typedef somDToken SOMClass_somGetInstanceToken_proc(SOMClass* self);
typedef somDToken SOMClass_somGetMemberToken_proc(SOMClass* self, long member_offset,
                                                  somDToken instance_token);
typedef somMToken SOMClass_somAddStaticMethod_proc(SOMClass* self, somId method_id,
                                                   somId descriptor, somMethodProc* method,
                                                   somMethodProc* redispatch_stub,
                                                   somMethodProc* apply_stub);
/* Replaces an inherited method's procedure in this class. */
typedef void SOMClass_somOverrideSMethod_proc(SOMClass* self, somId method_id,
                                              somMethodProc* method);
typedef const somMethodTab* SOMClass_somGetPClsMtab_proc(SOMClass* self);
typedef void SOMClass_somSetClassData_proc(SOMClass* self, void* class_data);
typedef void SOMClass_somClassReady_proc(SOMClass* self);
typedef somId SOMClass_somGetMethodDescriptor_proc(SOMClass* self, somId method_id);
typedef const char* SOMClass_somGetName_proc(SOMClass* self);

typedef struct SOMClassClassDataStructure {
  SOMClass* classObject;
  somMToken somNew;
  somMToken somInitClass;
  somMToken somGetInstanceToken;
  somMToken somGetMemberToken;
  somMToken somAddStaticMethod;
  somMToken somOverrideSMethod;
  somMToken somGetPClsMtab;
  somMToken somSetClassData;
  somMToken somClassReady;
  somMToken somGetMethodDescriptor;
  somMToken somGetName;
} SOMClassClassDataStructure;
SOMEXTERN SOMClassClassDataStructure SOMClassClassData;

/* ---- SOMClassMgr ------------------------------------------------------- */

/* The class of that name, if registered and offering the version asked for
 * (major 0 asks for none in particular); else null. */
typedef SOMClass* SOMClassMgr_somFindClass_proc(SOMClassMgr* self, somId class_id,
                                                int32_t major, int32_t minor);

typedef struct SOMClassMgrClassDataStructure {
  SOMClass* classObject;
  somMToken somFindClass;
} SOMClassMgrClassDataStructure;
SOMEXTERN SOMClassMgrClassDataStructure SOMClassMgrClassData;

/* A method of class `cls` on `obj`, checked and resolved; null when the
 * object is not of the class. `cls##_##method##_proc` is the method's type. */
#define SOM_Resolve(obj, cls, method)                                             \
  ((cls##_##method##_proc*)somResolve(                                            \
      somTestCls((SOMObject*)(obj), cls##ClassData.classObject, __FILE__, __LINE__), \
      cls##ClassData.method))

#endif /* QUILLBOX_SOM_H */
