#pragma once
// Checks a shown window's layout as a user sees it: every widget lies inside its parent, no two
// sibling widgets overlap, and none is smaller than it needs for its text (unless it is made to
// shorten its text to the room it gets). Only the shown page of a tab widget is looked at.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace layoutcheck {

inline std::string Name(const QWidget* widget)
{
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                          : widget->objectName();
    const auto* text = qobject_cast<const QAbstractButton*>(widget);
    return (text ? name + QStringLiteral(" \"") + text->text() + QStringLiteral("\"") : name).toStdString();
}

// Widgets whose children are their own business (an edit's buttons, a spin box's arrows).
inline bool IsContainer(const QWidget* widget)
{
    if (qobject_cast<const QTabWidget*>(widget) || qobject_cast<const QStackedWidget*>(widget))
        return true;
    if (qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QComboBox*>(widget))
        return false;
    return widget->layout() != nullptr;
}

inline void CheckChildren(const QWidget* parent, const std::string& where)
{
    QList<QWidget*> shown;
    if (auto* stack = qobject_cast<const QStackedWidget*>(parent)) {
        if (stack->currentWidget())
            shown << stack->currentWidget();
    } else {
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && child->isVisibleTo(parent))
                shown << child;
    }
    for (int i = 0; i < shown.size(); ++i) {
        const QWidget* child = shown[i];
        const QRect place = child->geometry();
        const std::string name = where + " / " + Name(child);
        EXPECT_TRUE(parent->rect().contains(place)) << name << " lies outside its parent";
        const QSizePolicy policy = child->sizePolicy();
        const QSize least = child->minimumSizeHint();
        if (policy.horizontalPolicy() != QSizePolicy::Ignored && least.width() > 0) {
            EXPECT_GE(place.width(), least.width()) << name << " is narrower than its text";
        }
        if (policy.verticalPolicy() != QSizePolicy::Ignored && least.height() > 0) {
            EXPECT_GE(place.height(), least.height()) << name << " is lower than its text";
        }
        if (child->hasHeightForWidth()) {
            EXPECT_GE(place.height(), child->heightForWidth(place.width())) << name << " cuts its lines";
        }
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(place.intersects(shown[j]->geometry())) << name << " overlaps " << Name(shown[j]);
        if (IsContainer(child))
            CheckChildren(child, name);
    }
}

// Checks the window once for every page of each of its tab widgets.
inline void ExpectLaidOut(QWidget* window)
{
    const std::string where = Name(window);
    const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    if (tabs.isEmpty()) {
        CheckChildren(window, where);
        return;
    }
    for (QTabWidget* tab : tabs) {
        for (int page = 0; page < tab->count(); ++page) {
            tab->setCurrentIndex(page);
            // The shown page takes its place once the posted layout requests are through.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            CheckChildren(window, where + " [" + tab->tabText(page).toStdString() + "]");
        }
    }
}

} // namespace layoutcheck
