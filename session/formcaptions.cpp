#include "formcaptions.h"

// Standard library
#include <algorithm>
#include <vector>

// Qt
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "captionfit.h"

namespace velmora {

namespace {

int pushButtonNeed(const QPushButton *button)
{
    // The text and the button's margins and frame; not the style's minimum button width,
    // which the templates' narrow buttons never had.
    const QStyle *style = button->style();
    return button->fontMetrics().horizontalAdvance(button->text())
           + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
           + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
}

int groupTitleNeed(const QGroupBox *group)
{
    if (group->title().isEmpty())
        return 0;
    // The title sits indented in the frame's top edge.
    const QFontMetrics metrics = group->fontMetrics();
    return metrics.horizontalAdvance(group->title()) + 4 * metrics.averageCharWidth();
}

// The width a control needs; containers are fitted first and need what their content needs.
int needOf(QWidget *w)
{
    if (w->property(kKeepsWidthProperty).toBool())
        return w->width();
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text().isEmpty() || label->wordWrap() ? label->width()
                                                            : label->sizeHint().width();
    if (auto *button = qobject_cast<QPushButton *>(w))
        return button->text().isEmpty() ? button->width() : pushButtonNeed(button);
    if (qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w))
        return static_cast<QAbstractButton *>(w)->text().isEmpty() ? w->width()
                                                                   : w->sizeHint().width();
    int need = w->width();
    if (auto *group = qobject_cast<QGroupBox *>(w))
        need = std::max(need, groupTitleNeed(group));
    // A frame or panel of controls: what its controls need.
    const bool panel =
        qobject_cast<QGroupBox *>(w) || w->metaObject() == &QWidget::staticMetaObject;
    if (panel && !w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty())
        need = std::max(need, FitCaptionsToFont(w));
    return need;
}

}  // namespace

int FitCaptionsToFont(QWidget *form)
{
    std::vector<QWidget *> controls;
    std::vector<FitBox> boxes;
    for (QWidget *child : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        const QRect g = child->geometry();
        controls.push_back(child);
        boxes.push_back({g.x(), g.y(), g.width(), g.height(), needOf(child)});
    }
    const int needed = CaptionFit::fit(boxes, form->width());
    for (std::size_t i = 0; i < controls.size(); ++i)
        controls[i]->setGeometry(boxes[i].x, boxes[i].y, boxes[i].width, boxes[i].height);
    return needed;
}

}  // namespace velmora
