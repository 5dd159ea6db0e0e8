#pragma once
// TPluginInfoForm: the "Plug-ins" window, listing each plug-in of the collection as loaded at start
// with its description and the version text of the module registered for its class. Made and shown
// modally by the main window; GUI thread only.

#include <QDialog>

class QDialogButtonBox;
class QTreeWidget;
class TPluginCollection;

class TPluginInfoForm : public QDialog {
    Q_OBJECT
public:
    TPluginInfoForm(const TPluginCollection* plugins, QWidget* parent = nullptr);

    QTreeWidget* PluginList;
    QDialogButtonBox* Buttons;
};
