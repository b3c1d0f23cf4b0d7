#pragma once
// The one-line input dialog and the routine that opens it.

#include <QColor>
#include <QDialog>
#include <QIcon>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QProxyStyle;

class frmGoodInputBox : public QDialog {
    Q_OBJECT
public:
    explicit frmGoodInputBox(QWidget* owner = nullptr);
    ~frmGoodInputBox() override;

    // Designed client area, in twips.
    static constexpr int kClientWidthTwips = 3450;
    static constexpr int kClientHeightTwips = 2070;

    QLabel* lblCaption = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* CancelL = nullptr; // hidden cancel marker: "1" until OK
    QLabel* TLength = nullptr; // hidden maximum length, 0 = no limit

    // The marker read as a number is greater than 0.
    bool isCancelled() const;
    // The result text: set by OK (the typed text) or Cancel (empty).
    QString Tag() const { return m_tag; }

    int maxLength() const;
    void setMaxLength(int length); // also applied to the text box at once
    // Masks the text box with the first character of mask; an empty mask shows the text.
    void setPasswordChar(const QString& mask);
    QChar passwordChar() const { return m_maskChar; }

    void OkClicked();
    void CancelClicked();
    // Lets the next close proceed (the routine's own unload).
    void allowClose();

signals:
    void hiddenNow();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;
    void accept() override;

private:
    void applyMaxLength();
    void showArrow();
    QString m_tag;
    QChar m_maskChar;
    std::unique_ptr<QProxyStyle> m_maskStyle;
    bool m_allowClose = false;
    bool m_arrowPushed = false;
};

// Asks for one line of text. Returns true when the operator cancelled (Result is then empty).
// Modal: waits like exec(). Modeless: shows the dialog and processes events until it hides;
// other handlers run meanwhile and may open further boxes or destroy Owner.
bool GoodInputBox(const QString& Prompt, const QString& Title, const QString& DefaultText, int MaxLength,
                  QString& Result, QWidget* Owner, const QString& PasswordChar, bool Modal,
                  const QColor& BackColour, const QIcon& DialogIcon);
