#pragma once

#include <QString>

// A notification name paired with the user-info key under which a posted notification carries its
// value of type Payload.
template <typename Payload>
struct TypedNotification {
    QString name;
    QString userInfoKey;
};
