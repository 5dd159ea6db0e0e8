// The "&Help" menu headless, through the main window's actions, with URL handlers of the test's
// own: the help pages, the support mail, the home page, the safe forms of the two addresses, and
// the about box. The installed help pages are checked with xmllint and their links followed.

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "controls/panels/UrlLabel.h"
#include "editor/About.h"
#include "editor/HelpSettings.h"
#include "editor/HtmlHlp.h"
#include "editor/Main.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"
#include "viewer/Common.h"
#include <QAbstractButton>

// Receives the URLs the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object as the desktop-services handler for each given scheme, so every URL
    // with one of those schemes that the program asks the desktop to open lands in Open instead of
    // reaching the platform.
    explicit UrlCatcher(const QStringList& schemes)
        : schemes_(schemes)
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    // Removes the handlers when the catcher goes out of scope, so the interception lasts only as
    // long as the object and the next test's catcher can register the same schemes again.
    ~UrlCatcher() override
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // The URLs in the order they were requested, duplicates kept; the binding test counts two
    // identical entries to show two opens.
    QList<QUrl> urls;

public slots:
    // The constructor registers this slot by its name as a string, so renaming it stops the
    // handler from being called without any compile error.
    void Open(const QUrl& url) { urls.append(url); }

private:
    // Kept so the destructor unsets exactly the schemes the constructor set.
    QStringList schemes_;
};

namespace {

// The installed pages are read from the build's binary folder, formed by joining the macro's
// string literal with "/Help"; only CopyOfPages writes a copy into the sandbox.
const QString InstalledHelp = QStringLiteral(TESSARO_BIN_DIR "/Help");
// Compared exactly with the text the message hook records, so any change to the wording breaks
// these checks.
const QString NotSupported = QStringLiteral("HTML Help is not supported on this computer.");

// Creates the help-settings key if needed and writes both values; an empty value is written, not
// skipped, which the about-box test uses to leave the mail unset. ASSERT_TRUE here returns only
// from this helper.
void WriteHelpSettings(const QString& mail, const QString& homePage)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(RegistryRootKey + HelpSettingsSection, true));
    registry.WriteString(QStringLiteral("SupportMailAddress"), mail);
    registry.WriteString(QStringLiteral("HomePageAddress"), homePage);
}

// The version string built from the parts 0 to 3; the mail test checks its dotted four-number
// shape, and both the mail subject and the about box are compared against it.
QString FourPartVersion()
{
    return GetProgramVersion({ 0, 1, 2, 3 });
}

class HelpTest : public testsupport::SandboxTest {
protected:
    // Records every message text and answers OK, so no message box blocks a headless run;
    // unloading first makes each test start with help unbound, since whether help is loaded is
    // global state.
    void SetUp() override
    {
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages.append(request.text);
            return int(mrOk);
        });
        UnloadHtmlHelp();
    }
    // Undoes the global state in reverse order: unbind, drop the help file override so the default
    // name applies again, then put back the hook that was there before.
    void TearDown() override
    {
        UnloadHtmlHelp();
        SetHtmlHelpFileName(QString());
        SetMessageHook(previousHook);
    }
    // A copy of the installed pages inside the sandbox; returns its index page.
    QString CopyOfPages()
    {
        // Copies only the files of the installed folder, not subfolders; a test can then delete
        // its copy without touching the installation.
        const QString folder = sandbox.FilePath(QStringLiteral("Help"));
        QDir().mkpath(folder);
        for (const QString& name : QDir(InstalledHelp).entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(InstalledHelp + u'/' + name, folder + u'/' + name));
        return folder + QStringLiteral("/index.html");
    }

    QStringList messages;
    TMessageHook previousHook;
};

TEST_F(HelpTest, ContentsOpensTheIndexPageAndBindsOnce)
{
    // Before any override the help file is Help/index.html directly under the program folder, so
    // the folder name must already end in a separator for this join to match.
    EXPECT_EQ(GetHelpFileName(), GetProgramFolder() + QStringLiteral("Help/index.html"));
    const QString index = CopyOfPages();
    SetHtmlHelpFileName(index);
    TMainForm form;
    UrlCatcher catcher({ QStringLiteral("file") });
    QAction* contents = form.Action(QStringLiteral("Contents"));
    // The first trigger binds help to the index page and opens it.
    contents->trigger();
    EXPECT_TRUE(IsHtmlHelpLoaded());
    // Bound once: the second request goes straight to the viewer, even with the pages gone since.
    QDir(QFileInfo(index).path()).removeRecursively();
    contents->trigger();
    // Two identical URLs, one per trigger.
    EXPECT_EQ(catcher.urls, (QList<QUrl> { QUrl::fromLocalFile(index), QUrl::fromLocalFile(index) }));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HelpTest, WithoutPagesOrAnythingToOpenThemTheMessageShowsAndTheNextRequestTriesAgain)
{
    const QString index = CopyOfPages();
    TMainForm form;
    QAction* contents = form.Action(QStringLiteral("Contents"));
    // No pages.
    SetHtmlHelpFileName(sandbox.FilePath(QStringLiteral("missing/index.html")));
    contents->trigger();
    // One message, and help stays unbound, so the next request starts from scratch.
    EXPECT_EQ(messages, QStringList { NotSupported });
    EXPECT_FALSE(IsHtmlHelpLoaded());
    // Pages, but nothing opens file URLs under the offscreen platform.
    SetHtmlHelpFileName(index);
    // The pages exist, but opening the file URL fails, so the same message appears a second time
    // and help is still not bound.
    contents->trigger();
    EXPECT_EQ(messages, (QStringList { NotSupported, NotSupported }));
    EXPECT_FALSE(IsHtmlHelpLoaded());
    // Something that opens them.
    UrlCatcher catcher({ QStringLiteral("file") });
    contents->trigger();
    EXPECT_EQ(catcher.urls, QList<QUrl> { QUrl::fromLocalFile(index) });
    EXPECT_EQ(messages.size(), 2);
}

TEST(HelpPages, InstalledPagesReadWithoutErrorsAndTheirLinksResolve)
{
    TESSARO_REQUIRE_PROGRAM("xmllint");
    const QStringList pages = QDir(InstalledHelp).entryList({ QStringLiteral("*.html") }, QDir::Files);
    ASSERT_TRUE(pages.contains(QStringLiteral("index.html")));
    // At least eight pages: the index plus one page per window, as the failure text says.
    ASSERT_GE(pages.size(), 8) << "an index and a page per window";
    // Captures the double-quoted value of every href or src attribute; for example
    // href="a.html#top" captures a.html#top. Single-quoted or unquoted values are not matched.
    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    QSet<QString> linked;
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        QProcess xmllint;
        xmllint.start(QStringLiteral("xmllint"),
            { QStringLiteral("--html"), QStringLiteral("--noout"), InstalledHelp + u'/' + page });
        // A run that takes more than 30 seconds fails this assertion and ends the test at that
        // page.
        ASSERT_TRUE(xmllint.waitForFinished(30000));
        EXPECT_EQ(xmllint.exitCode(), 0);
        // Any output on standard error fails the page, so xmllint's warnings count as well as its
        // errors; --noout only suppresses the parsed tree.
        EXPECT_EQ(xmllint.readAllStandardError(), QByteArray());
        QFile file(InstalledHelp + u'/' + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = link.globalMatch(text); match.hasNext();) {
            const QString target = match.next().captured(1);
            // Any colon rejects the target, so http:, mailto: and any other scheme fail, as does a
            // file name that contains a colon.
            EXPECT_FALSE(target.contains(u':')) << "pages link only to each other: " << target.toStdString();
            // The part before '#' drops a fragment: "page.html#top" is checked as "page.html". A
            // bare "#top" leaves an empty name, which resolves to the folder itself, and a folder
            // is not a file.
            EXPECT_TRUE(QFileInfo(InstalledHelp + u'/' + target.section(u'#', 0, 0)).isFile()) << target.toStdString();
            // The target is kept as written, fragment included, while the check below compares
            // bare file names.
            linked.insert(target);
        }
    }
    // Each page other than the index must be the target of at least one link from any page, the
    // index included.
    for (const QString& page : pages) {
        if (page != QLatin1String("index.html")) {
            EXPECT_TRUE(linked.contains(page)) << page.toStdString() << " is not reachable from the index";
        }
    }
}

// ---- Support mail and home page ----------------------------------------------------------------------

TEST_F(HelpTest, MailAndHomePageOpenTheirLinksAndAreDisabledWhileUnset)
{
    {
        // Built in its own scope so this form is destroyed before the settings are written; with
        // nothing stored, both actions start disabled.
        TMainForm form;
        EXPECT_FALSE(form.Action(QStringLiteral("E-mail to Support"))->isEnabled());
        EXPECT_FALSE(form.Action(QStringLiteral("WWW Home Page"))->isEnabled());
    }
    // The second form is built after this write and sees both stored values.
    WriteHelpSettings(QStringLiteral("support@example.com"), QStringLiteral("https://example.com/tessaro"));
    TMainForm form;
    // Both schemes are caught, so neither link reaches a real mail client or browser.
    UrlCatcher catcher({ QStringLiteral("mailto"), QStringLiteral("https") });
    ASSERT_TRUE(form.Action(QStringLiteral("E-mail to Support"))->isEnabled());
    ASSERT_TRUE(form.Action(QStringLiteral("WWW Home Page"))->isEnabled());
    form.Action(QStringLiteral("E-mail to Support"))->trigger();
    form.Action(QStringLiteral("WWW Home Page"))->trigger();
    ASSERT_EQ(catcher.urls.size(), 2);
    // The URLs come in trigger order: mail first, then the home page.
    const QUrl mail = catcher.urls[0];
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral("support@example.com"));
    // Fully decoded, so escaped spaces and the slash compare as plain text: the program name, "
    // v", the four-part version and " / support".
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
        QStringLiteral("Tessaro v%1 / support").arg(FourPartVersion()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(FourPartVersion()).hasMatch())
        << FourPartVersion().toStdString();
    EXPECT_EQ(catcher.urls[1], QUrl(QStringLiteral("https://example.com/tessaro")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST(HelpSettingsTest, OnlyPlainMailAddressesAndWebPagesGiveLinks)
{
    struct Case {
        const char* address;
        bool link;
    };
    // Only the plain address gives a link. An empty address, a space, the query and fragment
    // characters ?, & and #, a percent escape, and a trailing tab or newline each give an empty
    // link.
    const Case mails[] = {
        { "support@example.com", true },
        { "", false },
        { "a b@example.com", false },
        { "x@example.com?cc=other@example.com", false },
        { "x@example.com&body=hi", false },
        { "x@example.com#top", false },
        { "%78@example.com", false },
        { "x@example.com\t", false },
        { "x@example.com\n", false },
    };
    for (const Case& c : mails) {
        // A fresh settings object for each case, so no value carries over from the previous one.
        THelpSettings settings;
        settings.SetSupportMailAddress(QString::fromUtf8(c.address));
        EXPECT_EQ(!settings.SupportMailLink(QStringLiteral("1.0.0.0")).isEmpty(), c.link) << c.address;
    }
    // http and https give a link in any letter case. Other schemes, a bare host, a scheme without
    // a host and a host containing a space give none.
    const Case pages[] = {
        { "https://example.com/tessaro", true },
        { "http://example.com", true },
        { "HTTP://EXAMPLE.COM", true },
        { "", false },
        { "ftp://example.com", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "example.com", false },
        { "https://", false },
        { "https://exa mple.com", false },
    };
    for (const Case& c : pages) {
        THelpSettings settings;
        settings.SetHomePageAddress(QString::fromUtf8(c.address));
        EXPECT_EQ(!settings.HomePageLink().isEmpty(), c.link) << c.address;
    }
}

// ---- The about box -------------------------------------------------------------------------------------

// The about box's "OK" (a tool-bar button, seen here as the button it is).
QAbstractButton* OkButton(TAboutForm* about)
{
    // Found by object name, so renaming the widget in the form breaks every check that uses this
    // helper.
    return about->findChild<QAbstractButton*>(QStringLiteral("OKBtn"));
}

// Shows the about box through "&About" and lets `drive` work on it; returns its result.
int RunAbout(TMainForm& form, const std::function<void(TAboutForm*)>& drive)
{
    // Stays at -1 if the timer finds no about box, or if the box never reports finished.
    int result = -1;
    // The zero timer is posted before the trigger and runs inside the event loop of the modal box,
    // which is when the box can be found and driven; result is read only after trigger() returns.
    QTimer::singleShot(0, [&] {
        // If the active modal widget is not an about box, nothing is driven or closed.
        auto* about = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
        if (!about)
            return;
        // Captures result by reference; the box must finish before RunAbout returns for the value
        // to land.
        QObject::connect(about, &QDialog::finished, [&result](int code) { result = code; });
        drive(about);
        // Rejecting a box the drive left open makes the Accepted checks fail instead of leaving
        // the modal loop running.
        if (about->isVisible())
            about->reject(); // a drive that failed to close it
    });
    form.Action(QStringLiteral("About"))->trigger();
    return result;
}

TEST_F(HelpTest, AboutBoxIsBorderlessShowsTheVersionAndClosesWithOkOnEnterAndEscape)
{
    TMainForm form;
    // Each key opens a fresh box from the same form.
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape }) {
        SCOPED_TRACE(key);
        const int result = RunAbout(form, [key](TAboutForm* about) {
            EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
            // The size and the OK button's geometry are checked in exact pixels, so any layout
            // change to the box shows up here.
            EXPECT_EQ(about->size(), QSize(382, 285));
            EXPECT_EQ(about->VerNumLabel->text(), FourPartVersion());
            EXPECT_FALSE(about->VerNumLabel->text().isEmpty());
            // This fixture stores no home page, so the link label stays hidden.
            EXPECT_FALSE(about->HomeUrlLabel->isVisible()) << "no link without a home page";
            EXPECT_EQ(OkButton(about)->geometry(), QRect(296, 249, 75, 25));
            QTest::keyClick(about, key);
        });
        // All three keys accept, Escape included, which a plain QDialog treats as a reject.
        EXPECT_EQ(result, int(QDialog::Accepted));
    }
}

TEST_F(HelpTest, AboutBoxLinksTheHomePage)
{
    // The mail is left empty; only the home page is stored.
    WriteHelpSettings(QString(), QStringLiteral("https://example.com/tessaro"));
    TMainForm form;
    UrlCatcher catcher({ QStringLiteral("https") });
    const int result = RunAbout(form, [](TAboutForm* about) {
        EXPECT_TRUE(about->HomeUrlLabel->isVisible());
        EXPECT_EQ(about->HomeUrlLabel->Caption(), QStringLiteral("https://example.com/tessaro"));
        // Clicking the label opens its URL through the https catcher; the mouse click on OK then
        // closes the box with Accepted.
        about->HomeUrlLabel->Click();
        QTest::mouseClick(OkButton(about), Qt::LeftButton);
    });
    EXPECT_EQ(result, int(QDialog::Accepted));
    // Exactly one URL: the label's click, opened once.
    EXPECT_EQ(catcher.urls, QList<QUrl> { QUrl(QStringLiteral("https://example.com/tessaro")) });
}

} // namespace

#include "HelpTest.moc"
