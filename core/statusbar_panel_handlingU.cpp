#include "core/statusbar_panel_handlingU.h"

#include "outside/rtl_exceptions.h"

void SetStatusPanelText(TStatusPanelBar *bar, const QString &text, uint8_t panelIndex)
{
    // The assertion text names the unit and line, as assertion failures do.
    if (!bar)
        throw Exception(QStringLiteral("status bar not assigned (statusbar_panel_handlingU, line 156)"));
    const int index = panelIndex & 0x7F;
    if (index < bar->PanelCount())
        bar->SetPanelText(index, text);
}
