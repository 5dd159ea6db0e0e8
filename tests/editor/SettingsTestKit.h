#pragma once
// Driving modal dialogs in the settings tests: an action that runs on a dialog once it shows.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

#include "tests/support/TestSupport.h"

namespace settingstest {

// Runs act on the first modal dialog of class Form that shows (within ten seconds). act should
// close it; a dialog it leaves open (a failed assertion) is rejected so the test cannot hang.
template <class Form> void WhenModal(std::function<void(Form*)> act)
{
    // Owned by the application: it goes with the program even when no dialog ever showed.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, act] {
        auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
        if (!form) {
            if (++*tries > 1000) {
                ADD_FAILURE() << "no modal " << Form::staticMetaObject.className() << " showed";
                timer->deleteLater();
                timer->stop();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        QPointer<Form> guard(form);
        act(form);
        if (guard && guard->isVisible() && QApplication::activeModalWidget() == guard.data())
            guard->reject();
    });
    timer->start();
}

} // namespace settingstest
