// SPDX-License-Identifier: Apache-2.0
// Windows: nothing runs at unload. A process that exits has ended the board threads before the
// library hears of it, and DllMain must not wait for threads. A program that unloads bxlink.dll
// itself calls bxc_reset first.
