/*
 * Forwards each call unchanged to the referenced TIPSocket, which must outlive this
 * TPlainConnection; Close here closes that socket itself.
 */
#include "transport/stream_connection.h"

#include "transport/tipsocket.h"

bool TPlainConnection::IsOpen() const
{
    return Socket.IsOpen();
}

void TPlainConnection::Close()
{
    Socket.Close();
}

size_t TPlainConnection::ReceiveAvailable(void* buffer, size_t size, uint32_t timeoutMs)
{
    return Socket.ReceiveAvailable(buffer, size, timeoutMs);
}

size_t TPlainConnection::Send(const void* buffer, size_t size, uint32_t timeoutMs)
{
    return Socket.Send(buffer, size, timeoutMs);
}

bool TPlainConnection::Shutdown(int how)
{
    return Socket.Shutdown(how);
}
