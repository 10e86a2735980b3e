#pragma once

#include <QSet>
#include <QStringList>
#include <optional>

namespace qmotest {

// What GStreamer's "leaks" tracer sees alive. The test main turns the tracer on for every test process
// and fails a process that leaves any GStreamer object alive at its end; a test can also compare what is
// alive before and after the code it checks.
class GstLeakCheck {
public:
    struct LiveObject {
        const void* address = nullptr;
        QString description; // type, name and reference count
    };

    // Null when the tracer is not running in this process.
    static std::optional<QList<LiveObject>> liveObjects();
    // What is alive now and was not among before; null when the tracer is not running.
    static std::optional<QStringList> aliveSince(const QList<LiveObject>& before);
};

} // namespace qmotest
