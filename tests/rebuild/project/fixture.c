/* SPDX-License-Identifier: Apache-2.0 */
int fixture_answer(void);
int fixture_answer(void) {
  return 42;
}
