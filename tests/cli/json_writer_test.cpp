// The JSON writer: strings escaped as RFC 8259 asks, bytes that are no UTF-8 kept recoverable,
// and the commas and indentation of nested values.
#include "json_writer.h"

#include <gtest/gtest.h>

namespace {

using tessaro::cli::JsonString;
using tessaro::cli::JsonWriter;

TEST(JsonString, EscapesWhatJsonAsksAndKeepsEveryByteRecoverable) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain/clip_0.avi", R"("plain/clip_0.avi")"},
        {"\"quoted\" \\ back", R"("\"quoted\" \\ back")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x01\x1f\x7f", 3) + std::string(1, '\0'), "\"\\u0001\\u001f\x7f\\u0000\""},
        // Valid UTF-8 of every length stays as it is.
        {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac \xf4\x8f\xbf\xbf",
         "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac \xf4\x8f\xbf\xbf\""},
        // Bytes that are no UTF-8 become \udc80 + (byte - 0x80), one each: a stray
        // continuation byte, bytes that never begin a sequence, overlong forms, an encoded
        // surrogate, a code point beyond U+10FFFF, and sequences cut short.
        {"\x80", R"("\udc80")"},
        {"\xff\xfe", R"("\udcff\udcfe")"},
        {"\xc0\xaf", R"("\udcc0\udcaf")"},
        {"\xe0\x80\xaf", R"("\udce0\udc80\udcaf")"},
        {"\xf0\x80\x80\xaf", R"("\udcf0\udc80\udc80\udcaf")"},
        {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},
        {"\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
        {"a\xe2\x82", R"("a\udce2\udc82")"},
        {"\xe2\x82z", R"("\udce2\udc82z")"},
        {"\xc3", R"("\udcc3")"},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
}

TEST(JsonWriter, PutsCommasAndIndentsNestedValues) {
    JsonWriter json;
    json.BeginObject();
    json.Key("name");
    json.String("clip");
    json.Key("empty");
    json.BeginArray();
    json.EndArray();
    json.Key("none");
    json.BeginObject();
    json.EndObject();
    json.Key("parts");
    json.BeginArray();
    json.BeginObject();
    json.Key("bytes");
    json.UInt(18446744073709551615u);
    json.Key("start");
    json.Int(-1);
    json.EndObject();
    json.Bool(true);
    json.Bool(false);
    json.Null();
    json.EndArray();
    json.EndObject();
    EXPECT_EQ(json.text(), R"({
  "name": "clip",
  "empty": [],
  "none": {},
  "parts": [
    {
      "bytes": 18446744073709551615,
      "start": -1
    },
    true,
    false,
    null
  ]
}
)");
}

}  // namespace
