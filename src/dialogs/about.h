#pragma once
// The About box: product, version and build date, copyright, support links, System Information.

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class AboutSound;
class uHoverButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);
    ~frmAbout() override;

    static QString productName() { return QStringLiteral("Konvel"); }
    static QString copyrightText();
    static QString unavailableMessage() {
        return QStringLiteral("System Information Is Unavailable At This Time");
    }

    // The version line: "Version " + major.minor.revision, then the executable's build date when
    // the executable is found.
    static QString versionText();
    // The program's executable and its sound file (application folder + executable name).
    static QString executablePath();
    static QString soundPath();
    // Date and time in the system's short date format followed by the time.
    static QString generalDate(const QDateTime& when);

    QLabel* picLogo = nullptr;
    QLabel* lblProductNameDesc = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblSupportDesc = nullptr;
    QLabel* lblSupportWeb = nullptr;
    QLabel* lblSupportEmailDesc = nullptr;
    QLabel* lblSupportEmail = nullptr;
    QLabel* lblWarning = nullptr;
    uHoverButton* cmdSysInfo = nullptr;
    uHoverButton* cmdOK = nullptr;

    QString logoPath() const { return m_logoPath; }
    bool logoReplaced() const { return m_logoReplaced; }
    AboutSound* sound() const { return m_sound.get(); }

    void LogoClicked();
    void StartSysInfo();
    void SupportWebClicked();
    void SupportEmailClicked();
    // The mail link: "mailto:" + address + "?subject=" + product + " " + version line, encoded
    // only where a URL needs it (blanks, non-ASCII).
    QString mailLink() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Places the texts and buttons so that every text shows whole at the current font.
    void layOutTexts();
    void stopSound();
    QString m_logoPath;
    bool m_logoReplaced = false;
    std::unique_ptr<AboutSound> m_sound;
};
