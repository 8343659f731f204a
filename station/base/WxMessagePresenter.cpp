#include "WxMessagePresenter.h"

#include "MessageBox.h"
#include "plat/mfc/MessageDialog.h"

void InstallWxMessagePresenter() { SetMessagePresenter(&plat::mfc::ShowMessageDialog); }
