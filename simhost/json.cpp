#include "json.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace simhost {
namespace json {

Value Value::MakeBool(bool b) {
    Value v;
    v.kind = Bool;
    v.boolean = b;
    return v;
}

Value Value::MakeNumber(long long n) {
    Value v;
    v.kind = Number;
    v.number = n;
    return v;
}

Value Value::MakeString(const std::string& s) {
    Value v;
    v.kind = String;
    v.text = s;
    return v;
}

Value Value::MakeArray() {
    Value v;
    v.kind = Array;
    return v;
}

Value Value::MakeObject() {
    Value v;
    v.kind = Object;
    return v;
}

Value& Value::Add(const std::string& key, Value value) {
    members.emplace_back(key, std::move(value));
    return members.back().second;
}

const char* KindName(Value::Kind kind) {
    switch (kind) {
    case Value::Null:
        return "null";
    case Value::Bool:
        return "a boolean";
    case Value::Number:
        return "a number";
    case Value::String:
        return "a string";
    case Value::Array:
        return "an array";
    case Value::Object:
        return "an object";
    }
    return "?";
}

namespace {

// Nesting deeper than this is not a host description.
constexpr int kMaxDepth = 32;

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    bool ParseDocument(Value* out, std::string* error) {
        SkipBlanks();
        if (!ParseValue(out, 0)) {
            *error = error_;
            return false;
        }
        SkipBlanks();
        if (pos_ != text_.size()) {
            Fail("unexpected text after the end of the document");
            *error = error_;
            return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& what) {
        if (error_.empty()) {
            error_ = "line " + std::to_string(line_) + " column " + std::to_string(Column()) + ": " + what;
        }
        return false;
    }

    bool FailAt(int line, int column, const std::string& what) {
        if (error_.empty()) {
            error_ = "line " + std::to_string(line) + " column " + std::to_string(column) + ": " + what;
        }
        return false;
    }

    int Column() const { return static_cast<int>(pos_ - lineStart_) + 1; }

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    void SkipBlanks() {
        while (!AtEnd()) {
            const char c = text_[pos_];
            if (c == '\n') {
                pos_++;
                line_++;
                lineStart_ = pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                pos_++;
            } else {
                break;
            }
        }
    }

    bool Literal(const char* word) {
        size_t i = 0;
        for (; word[i] != '\0'; i++) {
            if (pos_ + i >= text_.size() || text_[pos_ + i] != word[i]) {
                return false;
            }
        }
        pos_ += i;
        return true;
    }

    bool ParseValue(Value* out, int depth) {
        if (depth > kMaxDepth) {
            return Fail("nesting too deep");
        }
        out->line = line_;
        out->column = Column();
        const char c = Peek();
        if (c == '{') {
            return ParseObject(out, depth);
        }
        if (c == '[') {
            return ParseArray(out, depth);
        }
        if (c == '"') {
            out->kind = Value::String;
            return ParseString(&out->text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            return ParseNumber(out);
        }
        if (Literal("true")) {
            *out = Value::MakeBool(true);
            return true;
        }
        if (Literal("false")) {
            *out = Value::MakeBool(false);
            return true;
        }
        if (Literal("null")) {
            out->kind = Value::Null;
            return true;
        }
        if (AtEnd()) {
            return Fail("unexpected end of the document");
        }
        return Fail(std::string("unexpected character '") + c + "'");
    }

    bool ParseObject(Value* out, int depth) {
        out->kind = Value::Object;
        pos_++;  // {
        SkipBlanks();
        if (Peek() == '}') {
            pos_++;
            return true;
        }
        for (;;) {
            SkipBlanks();
            if (Peek() != '"') {
                return Fail("expected a key in double quotes");
            }
            const int keyLine = line_;
            const int keyColumn = Column();
            std::string key;
            if (!ParseString(&key)) {
                return false;
            }
            for (const auto& member : out->members) {
                if (member.first == key) {
                    return FailAt(keyLine, keyColumn, "duplicate key \"" + key + "\"");
                }
            }
            SkipBlanks();
            if (Peek() != ':') {
                return Fail("expected ':' after the key \"" + key + "\"");
            }
            pos_++;
            SkipBlanks();
            Value value;
            if (!ParseValue(&value, depth + 1)) {
                return false;
            }
            value.keyLine = keyLine;
            value.keyColumn = keyColumn;
            out->members.emplace_back(key, std::move(value));
            SkipBlanks();
            if (Peek() == ',') {
                pos_++;
                continue;
            }
            if (Peek() == '}') {
                pos_++;
                return true;
            }
            return Fail("expected ',' or '}' in an object");
        }
    }

    bool ParseArray(Value* out, int depth) {
        out->kind = Value::Array;
        pos_++;  // [
        SkipBlanks();
        if (Peek() == ']') {
            pos_++;
            return true;
        }
        for (;;) {
            SkipBlanks();
            Value item;
            if (!ParseValue(&item, depth + 1)) {
                return false;
            }
            out->items.push_back(std::move(item));
            SkipBlanks();
            if (Peek() == ',') {
                pos_++;
                continue;
            }
            if (Peek() == ']') {
                pos_++;
                return true;
            }
            return Fail("expected ',' or ']' in an array");
        }
    }

    static void AppendUtf8(std::string* s, unsigned code) {
        if (code < 0x80) {
            s->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            s->push_back(static_cast<char>(0xC0 | (code >> 6)));
            s->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            s->push_back(static_cast<char>(0xE0 | (code >> 12)));
            s->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            s->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            s->push_back(static_cast<char>(0xF0 | (code >> 18)));
            s->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            s->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            s->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    bool ParseHex4(unsigned* code) {
        if (pos_ + 4 > text_.size()) {
            return Fail("short \\u escape");
        }
        unsigned value = 0;
        for (int i = 0; i < 4; i++) {
            const char c = text_[pos_ + i];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return Fail("bad \\u escape");
            }
        }
        pos_ += 4;
        *code = value;
        return true;
    }

    bool ParseString(std::string* out) {
        pos_++;  // "
        out->clear();
        for (;;) {
            if (AtEnd()) {
                return Fail("unterminated string");
            }
            const char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return Fail("control character in a string");
            }
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (AtEnd()) {
                return Fail("unterminated string");
            }
            const char e = text_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out->push_back(e);
                break;
            case 'b':
                out->push_back('\b');
                break;
            case 'f':
                out->push_back('\f');
                break;
            case 'n':
                out->push_back('\n');
                break;
            case 'r':
                out->push_back('\r');
                break;
            case 't':
                out->push_back('\t');
                break;
            case 'u': {
                unsigned code = 0;
                if (!ParseHex4(&code)) {
                    return false;
                }
                if (code >= 0xD800 && code < 0xDC00) {
                    unsigned low = 0;
                    if (!Literal("\\u") || !ParseHex4(&low) || low < 0xDC00 || low >= 0xE000) {
                        return Fail("unpaired surrogate in a \\u escape");
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    return Fail("unpaired surrogate in a \\u escape");
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return Fail(std::string("bad escape '\\") + e + "'");
            }
        }
    }

    bool ParseNumber(Value* out) {
        const size_t start = pos_;
        if (Peek() == '-') {
            pos_++;
        }
        if (!(Peek() >= '0' && Peek() <= '9')) {
            return Fail("bad number");
        }
        if (Peek() == '0' && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9') {
            return Fail("numbers do not start with 0");
        }
        while (Peek() >= '0' && Peek() <= '9') {
            pos_++;
        }
        if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') {
            return Fail("numbers in a host description are integers");
        }
        const std::string digits = text_.substr(start, pos_ - start);
        errno = 0;
        char* end = nullptr;
        const long long value = strtoll(digits.c_str(), &end, 10);
        if (errno == ERANGE) {
            return Fail("number out of range");
        }
        out->kind = Value::Number;
        out->number = value;
        return true;
    }

    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
    size_t lineStart_ = 0;
    std::string error_;
};

void WriteString(std::string* out, const std::string& s) {
    out->push_back('"');
    for (const char c : s) {
        switch (c) {
        case '"':
            *out += "\\\"";
            break;
        case '\\':
            *out += "\\\\";
            break;
        case '\n':
            *out += "\\n";
            break;
        case '\r':
            *out += "\\r";
            break;
        case '\t':
            *out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
                *out += escape;
            } else {
                out->push_back(c);
            }
        }
    }
    out->push_back('"');
}

// Short arrays and objects of scalars go on one line, the rest indented.
bool IsFlat(const Value& v) {
    if (v.kind == Value::Array) {
        for (const auto& item : v.items) {
            if (item.kind == Value::Array || item.kind == Value::Object) {
                return false;
            }
        }
        return v.items.size() <= 8;
    }
    return v.kind != Value::Object || v.members.empty();
}

void WriteValue(std::string* out, const Value& v, int indent) {
    const std::string pad(static_cast<size_t>(indent) * 2, ' ');
    const std::string inner(static_cast<size_t>(indent + 1) * 2, ' ');
    switch (v.kind) {
    case Value::Null:
        *out += "null";
        break;
    case Value::Bool:
        *out += v.boolean ? "true" : "false";
        break;
    case Value::Number:
        *out += std::to_string(v.number);
        break;
    case Value::String:
        WriteString(out, v.text);
        break;
    case Value::Array:
        if (v.items.empty()) {
            *out += "[]";
        } else if (IsFlat(v)) {
            *out += "[";
            for (size_t i = 0; i < v.items.size(); i++) {
                *out += i == 0 ? "" : ", ";
                WriteValue(out, v.items[i], indent + 1);
            }
            *out += "]";
        } else {
            *out += "[\n";
            for (size_t i = 0; i < v.items.size(); i++) {
                *out += inner;
                WriteValue(out, v.items[i], indent + 1);
                *out += i + 1 < v.items.size() ? ",\n" : "\n";
            }
            *out += pad + "]";
        }
        break;
    case Value::Object:
        if (v.members.empty()) {
            *out += "{}";
            break;
        }
        *out += "{\n";
        for (size_t i = 0; i < v.members.size(); i++) {
            *out += inner;
            WriteString(out, v.members[i].first);
            *out += ": ";
            WriteValue(out, v.members[i].second, indent + 1);
            *out += i + 1 < v.members.size() ? ",\n" : "\n";
        }
        *out += pad + "}";
        break;
    }
}

}  // namespace

bool Parse(const std::string& text, Value* out, std::string* error) {
    Parser parser(text);
    *out = Value();
    return parser.ParseDocument(out, error);
}

std::string Write(const Value& value) {
    std::string out;
    WriteValue(&out, value, 0);
    out += "\n";
    return out;
}

}  // namespace json
}  // namespace simhost
