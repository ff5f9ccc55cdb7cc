// The window system speaks UTF-16; our texts are UTF-8, the device's stamps single bytes.
#pragma once

#include <string>
#include <string_view>

namespace rqt60 {

std::wstring Widen(std::string_view utf8);
// Each byte one character (Latin-1): the device's stamps are shown as the bytes they are.
std::wstring WidenBytes(std::string_view bytes);
std::string Narrow(std::wstring_view utf16);

}  // namespace rqt60
