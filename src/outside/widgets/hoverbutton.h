/*
 * Declares a button whose whole look follows from its caption, picture and two mouse flags, which
 * paintEvent reads afresh at each repaint.
 */
#pragma once
// A flat button with a caption or a picture that lights up under the mouse and emits Click.

#include <QPixmap>
#include <QString>

#include "outside/widgets/twips.h"

class uHoverButton : public Twips<QWidget> {
    Q_OBJECT
public:
    explicit uHoverButton(QWidget* parent = nullptr);
    ~uHoverButton() override;

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    QPixmap Picture() const { return m_picture; }
    // A non-null picture is drawn in place of the caption; the caption still serves as the
    // accessible name.
    void setPicture(const QPixmap& picture);

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_caption;
    QPixmap m_picture;
    bool m_hover = false;
    // Armed by a left press; ended by the left release or by a change of the enabled state.
    bool m_down = false;
};
