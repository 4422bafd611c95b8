#include "json_lite.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace {

struct Parser {
    explicit Parser(const std::string &text) : s(text) {}
    const std::string &s;
    size_t i = 0;
    std::string error;

    bool fail(const char *what) {
        if (error.empty()) error = std::string(what) + " at byte " + std::to_string(i);
        return false;
    }
    void ws() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    bool lit(const char *word) {
        size_t n = std::char_traits<char>::length(word);
        if (s.compare(i, n, word) != 0) return fail("bad literal");
        i += n;
        return true;
    }
    static int hexval(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool string(std::string *out) {
        if (s[i] != '"') return fail("expected string");
        ++i;
        while (i < s.size()) {
            unsigned char c = (unsigned char)s[i++];
            if (c == '"') return true;
            if (c < 0x20) return fail("control character in string");
            if (c != '\\') {
                out->push_back((char)c);
                continue;
            }
            if (i >= s.size()) break;
            char e = s[i++];
            switch (e) {
            case '"': out->push_back('"'); break;
            case '\\': out->push_back('\\'); break;
            case '/': out->push_back('/'); break;
            case 'b': out->push_back('\b'); break;
            case 'f': out->push_back('\f'); break;
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case 'u': {
                if (i + 4 > s.size()) return fail("short \\u escape");
                unsigned cp = 0;
                for (int k = 0; k < 4; ++k) {
                    int h = hexval(s[i + k]);
                    if (h < 0) return fail("bad \\u escape");
                    cp = cp * 16 + (unsigned)h;
                }
                i += 4;
                if (cp < 0x80) {
                    out->push_back((char)cp);
                } else if (cp < 0x800) {
                    out->push_back((char)(0xC0 | (cp >> 6)));
                    out->push_back((char)(0x80 | (cp & 0x3F)));
                } else {
                    out->push_back((char)(0xE0 | (cp >> 12)));
                    out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
                    out->push_back((char)(0x80 | (cp & 0x3F)));
                }
                break;
            }
            default: return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }
    bool number(JsonValue *v) {
        size_t start = i;
        if (s[i] == '-') ++i;
        if (i < s.size() && s[i] == '0') {
            ++i;
        } else if (i < s.size() && s[i] >= '1' && s[i] <= '9') {
            while (i < s.size() && isdigit((unsigned char)s[i])) ++i;
        } else {
            return fail("bad number");
        }
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (i >= s.size() || !isdigit((unsigned char)s[i])) return fail("bad fraction");
            while (i < s.size() && isdigit((unsigned char)s[i])) ++i;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (i >= s.size() || !isdigit((unsigned char)s[i])) return fail("bad exponent");
            while (i < s.size() && isdigit((unsigned char)s[i])) ++i;
        }
        v->kind = JsonValue::kNumber;
        v->text = s.substr(start, i - start);
        v->number = std::strtod(v->text.c_str(), nullptr);
        return true;
    }
    bool value(JsonValue *v, int depth) {
        if (depth > 64) return fail("nested too deep");
        ws();
        if (i >= s.size()) return fail("unexpected end");
        char c = s[i];
        if (c == '{') {
            v->kind = JsonValue::kObject;
            ++i;
            ws();
            if (i < s.size() && s[i] == '}') {
                ++i;
                return true;
            }
            for (;;) {
                ws();
                std::string key;
                if (i >= s.size() || !string(&key)) return fail("expected key");
                ws();
                if (i >= s.size() || s[i] != ':') return fail("expected ':'");
                ++i;
                if (v->members.count(key)) return fail("duplicate key");
                v->keys.push_back(key);
                if (!value(&v->members[key], depth + 1)) return false;
                ws();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == '}') {
                    ++i;
                    return true;
                }
                return fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            v->kind = JsonValue::kArray;
            ++i;
            ws();
            if (i < s.size() && s[i] == ']') {
                ++i;
                return true;
            }
            for (;;) {
                v->items.emplace_back();
                if (!value(&v->items.back(), depth + 1)) return false;
                ws();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == ']') {
                    ++i;
                    return true;
                }
                return fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            v->kind = JsonValue::kString;
            return string(&v->text);
        }
        if (c == 't') {
            v->kind = JsonValue::kBool;
            v->boolean = true;
            return lit("true");
        }
        if (c == 'f') {
            v->kind = JsonValue::kBool;
            return lit("false");
        }
        if (c == 'n') {
            v->kind = JsonValue::kNull;
            return lit("null");
        }
        return number(v);
    }
};

const JsonValue &missing() {
    static const JsonValue none;
    return none;
}

}  // namespace

const JsonValue &JsonValue::operator[](const std::string &key) const {
    auto it = members.find(key);
    return it == members.end() ? missing() : it->second;
}

const JsonValue &JsonValue::operator[](size_t index) const { return index < items.size() ? items[index] : missing(); }

bool json_parse(const std::string &text, JsonValue *out, std::string *error) {
    Parser p(text);
    *out = JsonValue{};
    bool ok = p.value(out, 0);
    if (ok) {
        p.ws();
        if (p.i != text.size()) ok = p.fail("trailing text");
    }
    if (!ok && error) *error = p.error;
    return ok;
}
