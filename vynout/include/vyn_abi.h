/* Calling convention and export markers shared by the library and its plug-ins. */
#ifndef VYN_ABI_H
#define VYN_ABI_H

#if defined(__i386__) || defined(_M_IX86)
#define VYN_STDCALL __attribute__((stdcall))
#else
#define VYN_STDCALL
#endif

#define VYN_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define VYN_EXTERN_C_BEGIN extern "C" {
#define VYN_EXTERN_C_END }
#else
#define VYN_EXTERN_C_BEGIN
#define VYN_EXTERN_C_END
#endif

#endif
