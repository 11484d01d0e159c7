// A small JSON reader and writer for host.json.
//
// Numbers are integers (host.json has no use for fractions); objects keep
// their members in the order written and refuse duplicate keys, so that a
// typo cannot silently shadow a real key.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace simhost {
namespace json {

struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Null;
    bool boolean = false;
    long long number = 0;
    std::string text;
    std::vector<Value> items;                            // Array
    std::vector<std::pair<std::string, Value>> members;  // Object
    int line = 0;                                        // where the value starts in the text, for messages
    int column = 0;
    int keyLine = 0;  // an object member: where its key starts
    int keyColumn = 0;

    static Value MakeBool(bool b);
    static Value MakeNumber(long long n);
    static Value MakeString(const std::string& s);
    static Value MakeArray();
    static Value MakeObject();
    // Object: appends a member (the writer keeps the order).
    Value& Add(const std::string& key, Value value);
};

const char* KindName(Value::Kind kind);

// Parses text; on failure returns false with "line L column C: what".
bool Parse(const std::string& text, Value* out, std::string* error);
// Writes the value indented by two spaces, with a final newline.
std::string Write(const Value& value);

}  // namespace json
}  // namespace simhost
