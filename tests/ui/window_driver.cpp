/*
 * Test steps run inside the dialog's own event loop: RunModal queues them as a zero timer before
 * DoModal blocks, and WhenVisible polls from whichever loop is running. A watch must therefore be
 * set before the step that opens its box, since a modal step returns only once the box closes. The
 * mouse and key helpers send QTest events straight to the widget.
 */
#include "window_driver.h"

#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

namespace uitest {

int RunModal(platform::qt::Dialog& dialog, const std::function<void()>& body) {
    QTimer::singleShot(0, &dialog, [&dialog, body] {
        body();
        if (dialog.isVisible()) dialog.EndDialog(IDCANCEL);
    });
    return dialog.DoModal();
}

void WhenVisible(QObject* scope, const std::function<bool(QWidget*)>& match,
                 const std::function<void(QWidget*)>& action) {
    auto* timer = new QTimer(scope);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, match, action] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && match(widget)) {
                // Stopped before the action, which may run a nested loop where a live timer would
                // fire again; deleteLater keeps this running lambda alive until it returns.
                timer->stop();
                timer->deleteLater();
                action(widget);
                return;
            }
        }
    });
    timer->start();
}

void ClickThumb(QSlider* slider) {
    QStyleOptionSlider option;
    // initFrom copies only general widget state, so the range, position and direction that place
    // the handle are filled in below.
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.upsideDown = slider->invertedAppearance();
    const QRect thumb = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                        QStyle::SC_SliderHandle, slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, thumb.center());
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, thumb.center());
}

void ClickGroove(QSlider* slider, double fraction) {
    const QPoint at(static_cast<int>(slider->width() * fraction), slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
}

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

void PressKey(QWidget* widget, int key) {
    QTest::keyClick(widget, static_cast<Qt::Key>(key));
}

}  // namespace uitest
