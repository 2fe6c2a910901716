/*
 * Chains a bundle lookup, a left-to-right substitution and a byte limit into one message builder.
 */
#include "brimfile/ui/LocalizedText.h"

#include "platform/core/Bundle.h"

namespace brimfile {

std::string Localized(const std::string& key) { return platform::Bundle::main().localizedString(key); }

std::string FillIn(std::string text, std::initializer_list<std::string> values) {
    std::size_t from = 0;
    for (const std::string& v : values) {
        std::size_t at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, v);
        // The search resumes behind the inserted value, so "%s-%s" filled with "%s" and "b" gives
        // "%s-b".
        from = at + v.size();
    }
    return text;
}

std::string FillKey(const std::string& key, std::initializer_list<std::string> values) {
    std::string text = FillIn(Localized(key), values);
    if (text.size() > kMaxMessage) text.resize(kMaxMessage);
    return text;
}

}   // namespace brimfile
