/*
 * Hands the whole run to app_main and exits with status zero once it returns.
 */
#include "lib/run.h"

int main() {
  quorvex::app_main();
  return 0;
}
