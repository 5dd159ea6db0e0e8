/*
 * Builds the about box in code. A painted background picture lies under two frames that draw the
 * borderless window's edge, with labels, the home page link and an OK button placed over it at
 * fixed spots. FormCreate fills in the version and the link once the widgets exist. showEvent
 * centres the window each time it is shown.
 */
#include "editor/About.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "controls/buttons/TbButton97.h"
#include "controls/panels/UrlLabel.h"
#include "viewer/Common.h"

namespace {

// The box's colour, $FAEFE8 as a stored colour (blue, green, red from the top byte down).
const QColor FormColor(0xE8, 0xEF, 0xFA);

// The background picture: the form's colour brightening to the right, with the program's name.
QPixmap BackgroundPicture(const QFont& font)
{
    // The picture has the fixed client size, matching the Image label that covers the whole
    // window.
    QPixmap picture(TAboutForm::ClientWidth, TAboutForm::ClientHeight);
    QPainter painter(&picture);
    // The gradient runs along the diagonal, from the top-left corner to the bottom-right one.
    QLinearGradient shade(0, 0, TAboutForm::ClientWidth, TAboutForm::ClientHeight);
    shade.setColorAt(0, FormColor);
    shade.setColorAt(1, Qt::white);
    painter.fillRect(picture.rect(), shade);
    QFont title = font;
    title.setPixelSize(24);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0x30, 0x48, 0x80));
    painter.drawText(QRect(16, 12, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tessaro"));
    return picture;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAttribute(Qt::WA_TranslucentBackground); // transparent over the picture
    label->move(left, top);
    // adjustSize fits the label to its text, so a label made with empty text needs an explicit
    // size, as VerNumLabel gets below.
    label->adjustSize();
    return label;
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(ClientWidth, ClientHeight);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, FormColor);
    setPalette(colours);
    setAutoFillBackground(true);

    // Widgets made later draw over earlier ones, so the picture comes first, the bevels go over
    // it, and the labels and button sit on top.
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(rect());
    Image->setPixmap(BackgroundPicture(tahoma));
    OutBevel = new QFrame(this);
    OutBevel->setObjectName(QStringLiteral("OutBevel"));
    OutBevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    OutBevel->setGeometry(rect());
    InBevel = new QFrame(this);
    InBevel->setObjectName(QStringLiteral("InBevel"));
    InBevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The sunken frame sits 2 pixels inside the raised one.
    InBevel->setGeometry(rect().adjusted(2, 2, -2, -2));

    VerLabel = MakeLabel(this, "VerLabel", QStringLiteral("Version"), 16, 49);
    VerNumLabel = MakeLabel(this, "VerNumLabel", QString(), 59, 49);
    VerNumLabel->resize(77, VerLabel->height());
    InfoLabel = MakeLabel(
        this, "InfoLabel", QStringLiteral("Slide shows, albums and web galleries from your pictures."), 16, 74);

    HomeUrlLabel = new TUrlLabel(this);
    HomeUrlLabel->setObjectName(QStringLiteral("HomeUrlLabel"));
    HomeUrlLabel->move(16, 88);
    HomeUrlLabel->SetShowUrlPopupMenu(true);
    // The label opens nothing itself: its click runs the same command as "WWW Home Page".
    HomeUrlLabel->SetRunShellExecute(false);
    HomeUrlLabel->OnClick = [this](QObject*) { FHelpSettings.OpenHomePage(); };

    OKBtn = new TQvToolbarButton97(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->SetCaption(QStringLiteral("OK"));
    OKBtn->SetDefault(true);
    // Being both default and cancel button lets Enter and Escape press OK, and OK closes the box
    // with Accepted.
    OKBtn->SetCancel(true);
    OKBtn->SetModalResult(QDialog::Accepted);
    OKBtn->SetUseGlyph32A(false);
    OKBtn->setGeometry(296, 249, 75, 25);

    // FormCreate runs last because it writes into labels made above.
    FormCreate();
}

void TAboutForm::FormCreate()
{
    VerNumLabel->setText(GetProgramVersion({ 0, 1, 2, 3 }));
    FHelpSettings.LoadFromRegistry();
    const QUrl homePage = FHelpSettings.HomePageLink();
    // Without a home page there is no link.
    HomeUrlLabel->SetCaption(homePage.toString());
    HomeUrlLabel->adjustSize();
    HomeUrlLabel->setVisible(!homePage.isEmpty());
}

void TAboutForm::showEvent(QShowEvent* event)
{
    // The window is centred after the base class has shown it, within the part of the primary
    // screen that is free for windows.
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ShowAboutBox()
{
    // The form lives on the stack, so it is freed when exec returns; with no active window it has
    // no parent.
    TAboutForm form(QApplication::activeWindow());
    form.exec();
}
