/* QUILLBOX_API marks what the shared library exports: the class's binding
 * (vellum*), the object runtime's public calls (som*, SOM*) and the engine's
 * public operations (quillbox/engine.h). The library is built with every
 * other symbol hidden, so nothing else is part of its interface.
 *
 * Plain C (C11) and C++. */
#ifndef QUILLBOX_EXPORT_H
#define QUILLBOX_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define QUILLBOX_API __attribute__((visibility("default")))
#else
#define QUILLBOX_API
#endif

#endif /* QUILLBOX_EXPORT_H */
