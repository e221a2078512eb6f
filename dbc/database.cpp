/*
 * Lookups over a CAN database. Messages live in a vector in the order they were added, and index_
 * maps each message's key to its place in that vector, so Find is a hash lookup. FindByName,
 * FindSignal and FindDefinition are linear scans that return the first match. AttributeOf looks at
 * the object's own attributes first and falls back to the definition's default.
 */
#include "database.h"

namespace korvex::dbc {

const Signal* Message::FindSignal(std::string_view signalName) const {
    const int index = SignalIndex(signalName);
    // A negative index from SignalIndex means the name is absent.
    return index < 0 ? nullptr : &signalList[static_cast<size_t>(index)];
}

int Message::SignalIndex(std::string_view signalName) const {
    for (size_t i = 0; i < signalList.size(); ++i) {
        if (signalList[i].name == signalName) return static_cast<int>(i);
    }
    return -1;
}

bool Database::Add(Message message) {
    // Standard identifiers go up to 0x7FF and extended ones up to 0x1FFFFFFF. A wider identifier
    // is refused here, so bit 31 of a key only ever marks the format.
    if (message.id > (message.extended ? 0x1FFFFFFFu : 0x7FFu)) return false;
    // The position the message is about to take is stored before the push. When the key already
    // exists, nothing is inserted and messages_ is left untouched.
    const auto [it, added] = index_.emplace(Key(message.id, message.extended), messages_.size());
    if (!added) return false;
    messages_.push_back(std::move(message));
    return true;
}

const Message* Database::Find(uint32_t id, bool extended) const {
    // The same width check makes an over-wide identifier miss instead of aliasing an extended key:
    // Find(0x80000001, false) would otherwise hit Key(1, true).
    if (id > (extended ? 0x1FFFFFFFu : 0x7FFu)) return nullptr;
    const auto it = index_.find(Key(id, extended));
    return it == index_.end() ? nullptr : &messages_[it->second];
}

const Message* Database::FindByName(std::string_view name) const {
    for (const Message& message : messages_) {
        if (message.name == name) return &message;
    }
    return nullptr;
}

const AttributeDefinition* Database::FindDefinition(std::string_view name,
                                                    AttributeObject object) const {
    for (const AttributeDefinition& definition : attributeDefinitions) {
        if (definition.object == object && definition.name == name) return &definition;
    }
    return nullptr;
}

const AttributeValue* Database::AttributeOf(const std::vector<Attribute>& own,
                                            AttributeObject object, std::string_view name) const {
    // The object's own value wins over the default.
    if (const Attribute* attribute = FindAttribute(own, name)) return &attribute->value;
    const AttributeDefinition* definition = FindDefinition(name, object);
    if (definition == nullptr || !definition->defaultValue) return nullptr;
    // This points into attributeDefinitions and stays valid only while that vector is not resized.
    return &*definition->defaultValue;
}

const Attribute* FindAttribute(const std::vector<Attribute>& attributes, std::string_view name) {
    for (const Attribute& attribute : attributes) {
        if (attribute.name == name) return &attribute;
    }
    return nullptr;
}

}  // namespace korvex::dbc
