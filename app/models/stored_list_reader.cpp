/*
 * Parses the text of a stored subscription list straight into records, without building a JSON
 * document for the whole. One cursor moves forward through the text: list() walks the outer array,
 * subscription() and server() dispatch on each key, and the small value readers consume what they
 * return. Anything unexpected throws GiveUp, which unwinds the whole descent, and readStoredList
 * turns it into nullopt. The result is therefore a complete list or none at all.
 */
#include "models/stored_list_reader.h"

#include <cstdint>
#include <limits>
#include <string>

#include "models/decode_error.h"
#include "text/uri.h"

namespace zelvan::models {
namespace {

// Nesting that the stored records never reach; deeper text goes to the document reader, which
// has its own limit.
constexpr int kMaxSkipDepth = 64;

// A recursive-descent reader whose methods share the cursor p_. Each one that consumes something
// leaves p_ just past it, and callers rely on this to find the next comma or bracket. There is no
// going back after a failure: the reader is abandoned.
class Reader {
public:
    // Keeps pointers into the text and copies nothing, so the text must outlive the reader.
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // Unwinds to read() when the text is not what this reader reads.
    struct GiveUp {};

    std::vector<Subscription> list() {
        std::vector<Subscription> list;
        space();
        elements([&] { list.push_back(subscription()); });
        space();
        // Only whitespace may follow the array; "[] x" is refused even though the list itself was
        // read.
        if (p_ != end_) {
            throw GiveUp{};
        }
        return list;
    }

private:
    // Marked [[noreturn]] so that value-returning methods may end in it without a return.
    [[noreturn]] static void giveUp() { throw GiveUp{}; }

    void space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    // Peeks: skips whitespace and returns the next character without consuming it, so callers
    // advance p_ themselves. Reaching the end gives up, which spares callers their own end check
    // before they read *p_.
    char next() {
        space();
        if (p_ == end_) {
            giveUp();
        }
        return *p_;
    }

    void expect(char c) {
        if (next() != c) {
            giveUp();
        }
        ++p_;
    }

    // The literal `word` (true, false, null) is next.
    bool literal(std::string_view word) {
        // The length is compared first so that the view never reaches past end_. What follows the
        // word is not looked at: in "nullx" the word matches, and the caller's check for a comma
        // or closing bracket then refuses the x. On a mismatch p_ stays put.
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    // next() also skips the whitespace that literal() does not. When this returns false the cursor
    // stands on the first character of the value, ready for the next test.
    bool isNull() { return next() == 'n' && literal("null"); }

    // Calls `each` once per element with the cursor before it; `each` must consume exactly one
    // value. An empty array makes no call.
    template <typename Each>
    void elements(Each each) {
        expect('[');
        if (next() == ']') {
            ++p_;
            return;
        }
        while (true) {
            // After a comma a value has to follow, so "[1,]" gives up inside `each`, which finds
            // the bracket instead.
            each();
            const char c = next();
            ++p_;
            if (c == ']') {
                return;
            }
            if (c != ',') {
                giveUp();
            }
        }
    }

    // Like elements(), but reads the key and colon first, so `each` has only the value to consume.
    // Duplicate keys are not detected: `each` runs again for the repeat, and a plain assignment
    // there lets the last one win.
    template <typename Each>
    void members(Each each) {
        expect('{');
        if (next() == '}') {
            ++p_;
            return;
        }
        while (true) {
            // Also refuses a trailing comma, since the closing brace is not a quote.
            if (next() != '"') {
                giveUp();
            }
            const std::string key = string();
            expect(':');
            each(key);
            const char c = next();
            ++p_;
            if (c == '}') {
                return;
            }
            if (c != ',') {
                giveUp();
            }
        }
    }

    static int hexDigit(char c) {
        const int value = uri::hexValue(c);
        if (value < 0) {
            giveUp();
        }
        return value;
    }

    // Three bytes are enough because escape() passes at most 0xFFFF and has already refused
    // surrogates. For example, 0xE9 becomes 0xC3 0xA9 and 0x20AC becomes 0xE2 0x82 0xAC.
    static void appendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Past one escape at `at` (the backslash); appends what it stands for.
    const char* escape(const char* at, std::string* out) {
        // The backslash and the character after it must both be inside the text before at[1] is
        // read.
        if (end_ - at < 2) {
            giveUp();
        }
        const char kind = at[1];
        char plain = 0;
        switch (kind) {
            case '"':
            case '\\':
            case '/':
                plain = kind;
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u': {
                // The full form takes six characters: backslash, u and four hex digits.
                if (end_ - at < 6) {
                    giveUp();
                }
                std::uint32_t code = 0;
                for (int i = 2; i < 6; ++i) {
                    // Each digit shifts the earlier ones up by four bits: 0041 runs through 0, 0,
                    // 4 and ends at 65, the letter A.
                    code = code * 16 + static_cast<std::uint32_t>(hexDigit(at[i]));
                }
                // Surrogate pairs never come from the records' writer: the document reader
                // reads them.
                if (code >= 0xD800 && code <= 0xDFFF) {
                    giveUp();
                }
                // `out` is null while a value is being skipped; the escape is still checked in
                // full.
                if (out != nullptr) {
                    appendUtf8(*out, code);
                }
                return at + 6;
            }
            default:
                giveUp();
        }
        if (out != nullptr) {
            *out += plain;
        }
        return at + 2;
    }

    // Past one well-formed UTF-8 sequence at `at`, whose first byte is not ASCII.
    const char* utf8(const char* at) const {
        // Past the end it yields 0, which lies in none of the ranges below, so a sequence cut
        // short gives up without reading beyond the text.
        auto byte = [&](std::ptrdiff_t i) {
            return at + i < end_ ? static_cast<unsigned char>(at[i]) : 0u;
        };
        auto within = [](unsigned value, unsigned low, unsigned high) {
            return value >= low && value <= high;
        };
        const unsigned lead = byte(0);
        // Leads 0xC0 and 0xC1 could only start overlong forms, and 0x80 to 0xBF are continuation
        // bytes; they match no branch and fall to giveUp().
        if (within(lead, 0xC2, 0xDF)) {
            if (within(byte(1), 0x80, 0xBF)) {
                return at + 2;
            }
        } else if (within(lead, 0xE0, 0xEF)) {
            // The second byte is narrowed for two leads: after 0xE0 a value below 0xA0 would be
            // overlong, and after 0xED one above 0x9F would encode a surrogate.
            const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = lead == 0xED ? 0x9F : 0xBF;
            if (within(byte(1), low, high) && within(byte(2), 0x80, 0xBF)) {
                return at + 3;
            }
        } else if (within(lead, 0xF0, 0xF4)) {
            // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F
            // would pass U+10FFFF, the last code point.
            const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
            if (within(byte(1), low, high) && within(byte(2), 0x80, 0xBF) &&
                within(byte(3), 0x80, 0xBF)) {
                return at + 4;
            }
        }
        giveUp();
    }

    // A string at p_ (its opening quote); its text into `out` when given.
    void scanString(std::string* out) {
        // `run` marks the start of the stretch not yet copied and `at` scans ahead, so plain text
        // is appended in blocks. In a\nb the "a" is appended at the backslash, escape() adds the
        // newline, and "b" follows at the closing quote.
        const char* run = ++p_;
        const char* at = run;
        while (true) {
            if (at == end_) {
                giveUp();
            }
            const auto c = static_cast<unsigned char>(*at);
            if (c == '"') {
                if (out != nullptr) {
                    out->append(run, at);
                }
                p_ = at + 1;
                return;
            }
            if (c == '\\') {
                if (out != nullptr) {
                    out->append(run, at);
                }
                at = escape(at, out);
                // The next stretch starts after the escape, otherwise its raw characters would be
                // copied as well.
                run = at;
            } else if (c < 0x20) {
                // JSON does not allow raw control characters inside a string.
                giveUp();
            } else if (c < 0x80) {
                ++at;
            } else {
                at = utf8(at);
            }
        }
    }

    std::string string() {
        std::string text;
        scanString(&text);
        return text;
    }

    // An integer as the records read one: within the 64-bit signed range, no fraction, no
    // exponent.
    std::int64_t integer() {
        const bool negative = next() == '-';
        if (negative) {
            ++p_;
        }
        if (p_ == end_ || *p_ < '0' || *p_ > '9') {
            giveUp();
        }
        std::uint64_t magnitude = 0;
        // A leading zero must stand alone. For "05" only the 0 is taken here, and the check after
        // the loop refuses the 5.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
                const auto digit = static_cast<std::uint64_t>(*p_ - '0');
                // Tests magnitude * 10 + digit for overflow before computing it. At
                // 1844674407370955161 a digit 5 still fits, giving the largest unsigned 64-bit
                // value, while a digit 6 gives up.
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                    giveUp();
                }
                magnitude = magnitude * 10 + digit;
                ++p_;
            }
        }
        if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || (*p_ >= '0' && *p_ <= '9'))) {
            giveUp();
        }
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (!negative) {
            if (magnitude > kMax) {
                giveUp();
            }
            return static_cast<std::int64_t>(magnitude);
        }
        // The negative side reaches one further than the positive: 9223372036854775808 is allowed
        // only after a minus sign. That magnitude does not fit a positive int64, so the minimum is
        // returned directly and not by negation.
        if (magnitude > kMax + 1) {
            giveUp();
        }
        return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                     : -static_cast<std::int64_t>(magnitude);
    }

    // Past any one value, which must be JSON.
    void skipValue(int depth) {
        // Bounds the recursion, so deeply nested text cannot exhaust the stack. The outermost
        // skipped value has depth 0; depth 64 is still read and 65 gives up.
        if (depth > kMaxSkipDepth) {
            giveUp();
        }
        const char c = next();
        if (c == '"') {
            // A null target checks the string's escapes and UTF-8 without storing its text.
            scanString(nullptr);
        } else if (c == '{') {
            members([&](const std::string&) { skipValue(depth + 1); });
        } else if (c == '[') {
            elements([&] { skipValue(depth + 1); });
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            skipNumber();
        } else if (!literal("true") && !literal("false") && !literal("null")) {
            giveUp();
        }
    }

    // Checks the form only, so fractions, exponents and numbers of any size pass, unlike in
    // integer(). The caller has already seen a minus sign or a digit at p_.
    void skipNumber() {
        auto digits = [&] {
            const char* start = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
                ++p_;
            }
            if (p_ == start) {
                giveUp();
            }
        };
        if (*p_ == '-') {
            ++p_;
        }
        // After a leading 0 no more digits are taken; in "01" the 1 is left for the enclosing
        // object or array to refuse.
        if (p_ != end_ && *p_ == '0') {
            ++p_;
        } else {
            digits();
        }
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            digits();
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            digits();
        }
    }

    // optText: text, or absent for null.
    std::optional<std::string> text() {
        if (isNull()) {
            return std::nullopt;
        }
        if (next() != '"') {
            giveUp();
        }
        return string();
    }

    // A number that integer() refuses, such as 3.0, gives up the whole list and is not treated as
    // absent.
    std::optional<std::int64_t> optInteger() {
        if (isNull()) {
            return std::nullopt;
        }
        return integer();
    }

    // isNull() has already skipped the whitespace, so literal() can test at the cursor directly.
    std::optional<bool> flag() {
        if (isNull()) {
            return std::nullopt;
        }
        if (literal("true")) {
            return true;
        }
        if (literal("false")) {
            return false;
        }
        giveUp();
    }

    // A date as readDate reads it: absent for null; other values than text go to the document
    // reader.
    std::optional<DateTime> date() {
        const std::optional<std::string> written = text();
        return written ? DateTime::parse(*written) : std::nullopt;
    }

    // Keys may come in any order, and a missing one keeps the default of ServerItem. Unknown keys
    // are skipped, but their values must still be valid JSON.
    ServerItem server() {
        if (next() != '{') {
            giveUp();
        }
        ServerItem item;
        members([&](const std::string& key) {
            if (key == "name") {
                item.name = text().value_or("");
            } else if (key == "link") {
                item.link = text();
            } else if (key == "json") {
                item.json = text();
            } else if (key == "description") {
                item.description = text();
            } else if (key == "ping") {
                // Null gives not measured, -2 a probe error, and another negative number such as
                // -7 no answer.
                item.ping = Ping::fromStored(optInteger());
            } else {
                skipValue(0);
            }
        });
        return item;
    }

    Subscription subscription() {
        if (next() != '{') {
            giveUp();
        }
        Subscription sub;
        // Held apart as optionals so that a missing key can be told from empty text: an empty id
        // is accepted, a missing or null one gives up once all members are read.
        std::optional<std::string> id;
        std::optional<std::string> url;
        members([&](const std::string& key) {
            if (key == "id") {
                id = text();
            } else if (key == "url") {
                url = text();
            } else if (key == "name") {
                sub.name = text().value_or("");
            } else if (key == "lockedLink") {
                sub.lockedLink = flag().value_or(false);
            } else if (key == "expiresAt") {
                sub.expiresAt = date();
            } else if (key == "upload") {
                sub.upload = optInteger().value_or(0);
            } else if (key == "download") {
                sub.download = optInteger().value_or(0);
            } else if (key == "total") {
                sub.total = optInteger().value_or(0);
            } else if (key == "updatedAt") {
                sub.updatedAt = date();
            } else if (key == "servers") {
                // Makes a repeated key replace the earlier servers instead of adding to them; null
                // leaves the list empty.
                sub.servers.clear();
                if (!isNull()) {
                    elements([&] { sub.servers.push_back(server()); });
                }
            } else if (key == "announce") {
                sub.announce = text();
            } else if (key == "supportUrl") {
                sub.supportUrl = text();
            } else if (key == "provider") {
                sub.provider = provider();
            } else if (key == "announceUrl") {
                sub.announceUrl = text();
            } else if (key == "webPageUrl") {
                sub.webPageUrl = text();
            } else if (key == "refillAt") {
                sub.refillAt = date();
            } else if (key == "updateHours") {
                sub.updateHours = optInteger();
            } else {
                skipValue(0);
            }
        });
        // Both are required, as text.
        if (!id || !url) {
            giveUp();
        }
        sub.id = std::move(*id);
        sub.url = std::move(*url);
        return sub;
    }

    // A seller's metadata is small and rare: the document reader reads it.
    std::optional<ProviderConfig> provider() {
        if (isNull()) {
            return std::nullopt;
        }
        // isNull() has left the cursor on the value's first character. skipValue() then finds
        // where the value ends, and exactly that slice is parsed.
        const char* start = p_;
        skipValue(0);
        const std::optional<Json> parsed = json::parse(std::string_view(start, p_ - start));
        if (!parsed) {
            giveUp();
        }
        try {
            return ProviderConfig::fromPayload(*parsed);
        } catch (const DecodeError&) {
            // Turned into GiveUp because readStoredList catches nothing else; a DecodeError would
            // escape to its caller.
            giveUp();
        }
    }

    // The next unread character; it never passes end_, which points one past the last.
    const char* p_;
    const char* end_;
};

}  // namespace

// "[]" gives an empty list, which is a successful read; nullopt means the text was refused. Other
// exceptions, such as a failed allocation, pass through.
std::optional<std::vector<Subscription>> readStoredList(std::string_view text) {
    try {
        return Reader(text).list();
    } catch (const Reader::GiveUp&) {
        return std::nullopt;
    }
}

}  // namespace zelvan::models
