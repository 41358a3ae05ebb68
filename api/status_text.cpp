/*
 * Turns a status number into a fixed English sentence with a single switch. The texts are string
 * literals, so the pointer stays valid for the whole run and the caller must not free it.
 */
#include "status_text.h"

#include "aedqds/aedqds_c.h"

const char* status_text(int status) {
  switch (status) {
    case 0:
      return "success";
    case -1:
      return "argument 1: unknown method";
    case -2:
      return "argument 2: the order n is negative or above AEDQDS_MAX_ORDER";
    case -3:
      return "argument 3: d is NULL or holds a NaN or infinite entry";
    case -4:
      return "argument 4: e is NULL or holds a NaN or infinite entry";
    case -5:
      return "argument 5: options not set by AEDQDS_OPTIONS_INIT or aedqds_options_init, "
             "or a window bound out of range";
    case 1:
      return "the iteration failed: a split gave a negative shift";
    case 2:
      return "the iteration failed: a block did not converge within its step limit";
    case 3:
      return "the iteration failed: more blocks than rows";
    case AEDQDS_OUT_OF_MEMORY:
      return "out of memory";
    case AEDQDS_INTERNAL_ERROR:
      return "internal error of the library";
    // Codes without a case of their own are told apart by sign: 7 gives "the iteration failed", -9
    // "unknown status".
    default:
      return status > 0 ? "the iteration failed" : "unknown status";
  }
}
