#pragma once

#include "export/model/ExportMetadata.h"
#include "platform/core/MediaTime.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

// What the export's metadata pane knows and decides, without any widget: the title, the optional
// items with their include switches, and the metadata they make. Typing into an item's text turns it
// on; turning an item off clears what it holds (a date goes back to now). The poster frame is the
// player's time, which the caller reads and hands in.
//
// Threads: main thread only.
class ExportInfoModel {
public:
    enum class Item { poster, description, tags, author, creationDate };
    using Clock = std::function<QDateTime()>;

    struct PosterLabel {
        QString text;
        // None: the label stays as shown or hidden as it was.
        std::optional<bool> visible;
    };

    explicit ExportInfoModel(Clock now = &QDateTime::currentDateTime);

    // The pane's start: every item off, the texts empty, the date now; the title is left alone.
    void reset();

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    // Ends an edit of the title: one of blanks only is refused and gives way to the recording's name
    // ("Untitled" without a recording). Says whether it was refused; a kept title keeps its blanks.
    bool finishTitleEditing();

    // The recording's name; none until the pane is told of a recording.
    std::optional<QString> exportInputName() const { return m_exportInputName; }
    void setExportInputName(std::optional<QString> name) { m_exportInputName = std::move(name); }

    // The text of the description, tags or author.
    QString text(Item item) const;
    // The user typed into an item's field: the text is stored and the item turned on.
    void textDidChange(Item item, const QString& text);

    QDateTime creationDate() const { return m_creationDate; }
    void setCreationDate(const QDateTime& date) { m_creationDate = date; }

    bool isIncluded(Item item) const { return m_included[index(item)]; }
    // Turning an item off empties its text, or sets the date back to now; turning it on keeps what
    // there is. The poster's seek to the start is the caller's.
    void setIncluded(Item item, bool included);

    // The label of the poster frame for the player's current time (none without a player).
    PosterLabel posterLabel(const std::optional<platform::MediaTime>& playerTime) const;
    ExportMetadata metadata(const std::optional<platform::MediaTime>& playerTime) const;

    // Split at every comma and every blank; empty pieces stay.
    static QStringList tags(const QString& text);

private:
    static size_t index(Item item) { return size_t(item); }

    Clock m_now;
    QString m_title;
    std::optional<QString> m_exportInputName;
    std::array<QString, 5> m_texts;
    QDateTime m_creationDate;
    std::array<bool, 5> m_included{};
};
