#pragma once

class wxCommandEvent;

// The station's one cancel handler: ends the modal dialog the pressed control belongs to with
// 0, and lets the event go on. Bound by every dialog whose cancel or exit button just closes it.
void OnCancelClick(wxCommandEvent& event);
