/*
 * Decodes push messages from JSON text. listFromText parses the body and runs fromJson on each
 * element; a DecodeError from one passes straight through, and the messages gathered so far are
 * dropped with the vector. Within a message only the id is mandatory.
 */
#include "models/push_message.h"

#include "models/decode_error.h"
#include "models/json_reader.h"
#include "text/text.h"

namespace zelvan {

PushCommand pushCommandFromText(std::string_view text) {
    // The match is exact and case-sensitive, so "Refresh" gives Unknown.
    return text == "refresh" ? PushCommand::Refresh : PushCommand::Unknown;
}

PushMessage PushMessage::fromJson(const Json& object) {
    using namespace models;
    requireObject(object, "a push message");
    PushMessage message;
    std::optional<std::int64_t> id = optInteger(object, "id");
    // optInteger has already thrown for a wrong type; what is left here is a missing or null id.
    if (!id) {
        throw DecodeError("\"id\" must be an integer");
    }
    message.id = *id;
    message.provider = optText(object, "provider").value_or("");
    message.title = optText(object, "title").value_or("");
    message.body = optText(object, "body").value_or("");
    message.openUrl = optText(object, "open_url");
    // Without a command the field stays empty, which differs from Unknown: there a text was given
    // but not recognised.
    if (const std::optional<std::string> command = optText(object, "command")) {
        message.command = pushCommandFromText(*command);
    }
    return message;
}

std::vector<PushMessage> PushMessage::listFromText(std::string_view body) {
    const std::optional<Json> value = json::parse(text::decodeUtf8(body));
    if (!value || !value->is_array()) {
        throw DecodeError("the push list is not a JSON array");
    }
    std::vector<PushMessage> messages;
    messages.reserve(value->size());
    for (const Json& element : *value) {
        messages.push_back(fromJson(element));
    }
    return messages;
}

}  // namespace zelvan
