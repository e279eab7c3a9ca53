// The package's native routines, registered with R by name and count of
// arguments: R finds them only through this table (.Call(C_...)), never by a
// symbol search.
#define R_NO_REMAP
#define STRICT_R_HEADERS
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

extern "C" {
// C linkage leaves parameter types out of the symbol name, so a declaration that differs from its
// definition still links; change both together, along with the count in the table below.
SEXP quorvane_indicators(SEXP prices, SEXP rows, SEXP columns, SEXP period, SEXP which);
SEXP quorvane_stream_new(SEXP period);
SEXP quorvane_stream_period(SEXP stream);
SEXP quorvane_stream_taken(SEXP stream);
SEXP quorvane_stream_push(SEXP stream, SEXP price);
SEXP quorvane_stream_peek(SEXP stream, SEXP price);
SEXP quorvane_stream_push_many(SEXP stream, SEXP prices);
SEXP quorvane_stream_save(SEXP stream);
SEXP quorvane_stream_load(SEXP bytes);
SEXP quorvane_stream_longest_period();
SEXP quorvane_read_prices(SEXP source, SEXP name, SEXP options);
}

namespace {

// R checks the arguments of a .Call against the third field, so it must equal the parameter count:
// quorvane_read_prices takes source, name and options, hence 3. The null row ends the table and
// must stay last.
const R_CallMethodDef kCallRoutines[] = {
    {"quorvane_indicators", reinterpret_cast<DL_FUNC>(&quorvane_indicators), 5},
    {"quorvane_stream_new", reinterpret_cast<DL_FUNC>(&quorvane_stream_new), 1},
    {"quorvane_stream_period", reinterpret_cast<DL_FUNC>(&quorvane_stream_period), 1},
    {"quorvane_stream_taken", reinterpret_cast<DL_FUNC>(&quorvane_stream_taken), 1},
    {"quorvane_stream_push", reinterpret_cast<DL_FUNC>(&quorvane_stream_push), 2},
    {"quorvane_stream_peek", reinterpret_cast<DL_FUNC>(&quorvane_stream_peek), 2},
    {"quorvane_stream_push_many", reinterpret_cast<DL_FUNC>(&quorvane_stream_push_many), 2},
    {"quorvane_stream_save", reinterpret_cast<DL_FUNC>(&quorvane_stream_save), 1},
    {"quorvane_stream_load", reinterpret_cast<DL_FUNC>(&quorvane_stream_load), 1},
    {"quorvane_stream_longest_period", reinterpret_cast<DL_FUNC>(&quorvane_stream_longest_period), 0},
    {"quorvane_read_prices", reinterpret_cast<DL_FUNC>(&quorvane_read_prices), 3},
    {nullptr, nullptr, 0}};

}  // namespace

// R finds this function by its name, R_init_ plus the library's, on loading the library, so it
// needs C linkage and visibility.
extern "C" attribute_visible void R_init_quorvane(DllInfo *dll) {
  R_registerRoutines(dll, nullptr, kCallRoutines, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
  // From here on .Call takes the registered symbol objects and refuses a routine named by a
  // character string.
  R_forceSymbols(dll, TRUE);
}
