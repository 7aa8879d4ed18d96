// The two flags every dock panel keeps so that the main window can tell which docks the user closed.
// Hidden follows the panel's own hide and show events; frozen is set from the panel's construction until the
// main window has restored its docks, and again while it hides or shows all docks at once or closes, so that
// those bulk changes are not taken for the user's choice.
#pragma once

class CDockPanelState
{
public:
    bool Hidden() const { return hidden; }
    bool Frozen() const { return frozen; }
    void SetHidden(bool on) { hidden = on; }
    void SetFrozen(bool on) { frozen = on; }

    // The panel's hide and show events: they leave hidden alone while frozen.
    void OnHide()
    {
        if (!frozen) hidden = true;
    }
    void OnShow()
    {
        if (!frozen) hidden = false;
    }

private:
    bool hidden = false;
    bool frozen = true;
};
