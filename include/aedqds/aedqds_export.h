/* Marks the names the shared library exports; everything else stays hidden. */
#ifndef AEDQDS_EXPORT_H
#define AEDQDS_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define AEDQDS_API __attribute__((visibility("default")))
#else
#define AEDQDS_API
#endif

#endif
