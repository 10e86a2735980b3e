/*
 * Shows a session configuration's output and resolution in a sheet and hands back the
 * configuration with what was chosen. beginSheet() sets the pop-ups from the configuration and
 * keeps a copy; when the sheet ends, result() puts the pop-ups' indexes into that copy.
 */
#include "app/session/SessionOutputInfoPanel.h"

#include "ui_SessionOutputInfoPanel.h"

SessionOutputInfoPanel::SessionOutputInfoPanel(QWidget* parent)
    : platform::Panel(parent)
    , m_ui(std::make_unique<Ui::SessionOutputInfoPanel>())
{
    m_ui->setupUi(this);
    // This comes after setupUi(), which gives the panel its designed size; earlier it would fix
    // the size the widget had before.
    setFixedSize(size());
    connect(m_ui->okButton, &QPushButton::clicked, this, &SessionOutputInfoPanel::ok);
}

SessionOutputInfoPanel::~SessionOutputInfoPanel() = default;

QComboBox* SessionOutputInfoPanel::outputPopup() const
{
    return m_ui->outputPopup;
}

QComboBox* SessionOutputInfoPanel::videoPopup() const
{
    return m_ui->videoPopup;
}

SessionConfiguration SessionOutputInfoPanel::result(const SessionConfiguration& configuration, bool editable,
                                                    int outputIndex, int videoIndex)
{
    SessionConfiguration chosen = configuration;
    // A read-only sheet returns its input untouched, whatever the pop-ups show.
    if (!editable)
        return chosen;
    // An index outside the pop-ups' items keeps the value passed in.
    chosen.output = SessionConfiguration::outputChoice(outputIndex).value_or(configuration.output);
    chosen.resolution = SessionConfiguration::videoResolution(videoIndex).value_or(configuration.resolution);
    return chosen;
}

void SessionOutputInfoPanel::beginSheet(QWidget* window, const SessionConfiguration& configuration,
                                        bool editable, Completion completion)
{
    // proRes is item 1 and any other output item 0; this has to agree with
    // SessionConfiguration::outputChoice(), which turns the index back.
    m_ui->outputPopup->setCurrentIndex(
        configuration.output == SessionConfiguration::OutputChoice::proRes ? 1 : 0);
    m_ui->videoPopup->setCurrentIndex(int(configuration.resolution));
    m_ui->outputPopup->setEnabled(editable);
    m_ui->videoPopup->setEnabled(editable);
    // The configuration is captured by value because the sheet outlasts this call. The completion
    // runs for any return code, so the receiver has to look at the code before it takes over the
    // values.
    platform::Panel::beginSheet(window, [this, configuration, editable, completion](int returnCode) {
        if (completion)
            completion(returnCode, result(configuration, editable, m_ui->outputPopup->currentIndex(),
                                          m_ui->videoPopup->currentIndex()));
    });
}

void SessionOutputInfoPanel::ok()
{
    endSheet(1);
}
