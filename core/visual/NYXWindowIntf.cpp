#include "visual/NYXWindowIntf.h"

#include "NYXEventIntf.h"

iVEXDispatch2 *tVEXNI_BaseWindow::GetOwnerObject()
{
    if (Owner) Owner->AddRef();
    return Owner;
}

void tVEXNI_BaseWindow::RequestUpdate()
{
    NYXPostWindowUpdate(this);
}

void tVEXNI_BaseWindow::RegisterLayerManager(iNYXLayerManager *manager)
{
    if (DrawDevice) DrawDevice->Table->AttachLayerManager(DrawDevice, manager);
}

void tVEXNI_BaseWindow::UnregisterLayerManager(iNYXLayerManager *manager)
{
    if (DrawDevice) DrawDevice->Table->DetachLayerManager(DrawDevice, manager);
}
