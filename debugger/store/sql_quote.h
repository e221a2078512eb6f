#pragma once

#include <QString>

namespace stmt {

// The one way a text value enters a statement: between single quotes, with every single quote
// inside doubled, so that no typed text can end the literal and change the statement.
QString Quote(const QString& value);

}  // namespace stmt
