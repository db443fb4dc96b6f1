/* SPDX-License-Identifier: Apache-2.0 */
int fixture_answer(void);
int main(void) {
  return fixture_answer() == 42 ? 0 : 1;
}
