/* Calls the installed library through its installed header. */
#include <quorvane.h>
#include <stdio.h>

int main(void) {
  float input[30], output[30];
  for (int i = 0; i < 30; ++i) {
    input[i] = (float)(100 - i); /* falling: the angle is held at 0 */
    output[i] = -1.0f;
  }
  if (CyclePeriods(input, 5, 30, output) != 30) return 1;
  TrendState(input, 5, 30, output);
  for (int i = 0; i < 30; ++i) {
    if (output[i] != -1.0f) return 1; /* warm-up untouched, then -1 */
  }
  PhasorIndicator(input, 5, 30, output);
  if (output[5] != -1.0f || output[6] != 0.0f) return 1;
  printf("installed Quorvane works\n");
  return 0;
}
