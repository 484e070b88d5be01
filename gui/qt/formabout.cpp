/*
 * Lays out a small dialog of fixed size on a white background, with the logo, the version, the
 * notice and the address as a link. The constructor makes the widgets first and calls FormCreate
 * last, which needs both text labels to exist. A click on the link opens nothing here: it goes
 * through LabelSiteLabelClick to the callback the creator passed in.
 */
#include "gui/qt/formabout.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "foundation/maker.h"
#include "gui/qt/icons.h"
#include "gui/qt/qtext.h"

namespace tsylib::gui {

namespace {

constexpr const char* ownershipNotice = "Copyright \xC2\xA9 2005 Tessaly. All rights reserved.";

QLabel* namedLabel(const char* objectName, const QString& text = QString()) {
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(objectName));
    return label;
}

} // namespace

TFormAbout::TFormAbout(std::function<void()> openHomePage, QWidget* parent)
    : QDialog(parent), openHomePage_(std::move(openHomePage)) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About Tessaly Tools"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    // The palette is copied, changed and set back, because palette() gives a read-only reference.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    ImageLogo = namedLabel("ImageLogo");
    ImageLogo->setPixmap(frontEndIcon(IconId::application).pixmap(91, 91));
    ImageLogo->setAlignment(Qt::AlignCenter);
    LabelWebLabel = namedLabel("LabelWebLabel", QStringLiteral("Web Site:"));
    // The address as a link of its own, so a click opens it through the front end.
    LabelSiteLabel = namedLabel("LabelSiteLabel");
    LabelSiteLabel->setTextFormat(Qt::RichText);
    // The target "site" is only a placeholder that makes the text a link; the click handler
    // ignores it. The address is escaped because the label reads its text as HTML.
    LabelSiteLabel->setText(QStringLiteral("<a href=\"site\">%1</a>").arg(qtext(makerWebAddress).toHtmlEscaped()));
    LabelSiteLabel->setCursor(Qt::PointingHandCursor);
    LabelSiteLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(LabelSiteLabel, &QLabel::linkActivated, this, [this] { LabelSiteLabelClick(); });
    LabelVersion = namedLabel("LabelVersion");
    LabelCopyright = namedLabel("LabelCopyright");
    LabelCopyright->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    BitBtn1 = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(ImageLogo, 0, 0, 1, 2);
    layout->addWidget(LabelVersion, 1, 0, 1, 2, Qt::AlignHCenter);
    layout->addWidget(LabelCopyright, 2, 0, 1, 2, Qt::AlignHCenter);
    layout->addWidget(LabelWebLabel, 3, 0);
    layout->addWidget(LabelSiteLabel, 3, 1);
    layout->addWidget(buttons, 4, 0, 1, 2, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FormCreate();
}

void TFormAbout::FormCreate() {
    LabelVersion->setText(qtext(toolsVersion));
    LabelCopyright->setText(qtext(ownershipNotice));
}

void TFormAbout::LabelSiteLabelClick() {
    // Calling an empty std::function throws, so a dialog made without a callback ignores the
    // click.
    if (openHomePage_)
        openHomePage_();
}

} // namespace tsylib::gui
