#pragma once

#include <QString>

// What the export window decides without any widget: its two steps, what the back and next buttons do
// on each, the back button's title, and the file name the save panel proposes.
//
// Threads: main thread only.
class ExportWindowModel {
public:
    enum class Step { info = 0, settings = 1 };
    enum class Action { cancel, showInfo, showSettings, askForDestination };

    Step step() const { return m_step; }
    // Each moves to the step it shows and says what the window is to do.
    Action goBack();
    Action goNext();

    static QString backButtonTitle(Step step);
    // The title made safe for one file name in the folder the user picks: ":", "/" and NUL become "-",
    // and a name that is empty or hidden (a leading ".") gives way to "Untitled".
    static QString proposedFileName(const QString& name, const QString& extension);

private:
    Step m_step = Step::info;
};
