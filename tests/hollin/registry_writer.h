/* SPDX-License-Identifier: Apache-2.0 */
// Writes registry values where hollin reads them: Wine's registry through advapi32 on Windows,
// a private store file (HOLLIN_STORE, set for the whole test program) on Linux.
#pragma once

#include <string>

namespace registry_writer {

// key is a path below HKEY_LOCAL_MACHINE; the key and the keys on the way are created.
void set_string(const std::string& key, const std::string& name, const std::string& text);
void set_binary(const std::string& key, const std::string& name, const std::string& bytes);

// Removes the key itself (written by this program, without sub keys), with its values.
void remove_key(const std::string& key);

}  // namespace registry_writer
