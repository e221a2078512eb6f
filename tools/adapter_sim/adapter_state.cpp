#include "adapter_state.h"

#include <cstring>

namespace korvex::sim {
namespace {

bool IsFilterCommand(uint32_t id) { return id >= CMD_FILTER && id < CMD_FILTER + kFilterRows; }

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);  // CAN_msg already requires a little-endian host
    return v;
}

void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

CAN_msg Echo(const CAN_msg& request) {
    CAN_msg reply = request;
    reply.Cmd = kCommandMark;
    return reply;
}

}  // namespace

AdapterState::AdapterState(const SerialNumber& serial, uint32_t serialBaud) {
    settings_.serialNumber = serial;
    settings_.serialBaud = serialBaud;
}

CAN_msg AdapterState::HandleCommand(const CAN_msg& request, bool* serialBaudChanged) {
    if (serialBaudChanged != nullptr) *serialBaudChanged = false;
    if (request.Typ == 1) return HandleRead(request);
    HandleWrite(request, serialBaudChanged);
    return Echo(request);
}

CAN_msg AdapterState::HandleRead(const CAN_msg& request) const {
    CAN_msg reply{};
    reply.ID = request.ID;
    reply.Cmd = kCommandMark;
    reply.Fmt = 1;
    reply.Typ = 0;
    switch (request.ID) {
        case CMD_ART:
            reply.Data[0] = settings_.art;
            reply.Len = 1;
            break;
        case CMD_ABOM:
            reply.Data[0] = settings_.abom;
            reply.Len = 1;
            break;
        case CMD_CAN_BITRATE:
            StoreU32(reply.Data, settings_.bitRate);
            reply.Len = 4;
            break;
        case CMD_SERIAL_A:
            std::memcpy(reply.Data, settings_.serialNumber.data(), 8);
            reply.Len = 8;
            break;
        case CMD_SERIAL_B:
            std::memcpy(reply.Data, settings_.serialNumber.data() + 8, 4);
            reply.Len = 4;
            break;
        default:
            if (!IsFilterCommand(request.ID)) return Echo(request);  // nothing to read there
            const FilterRow& row = settings_.filters[request.ID - CMD_FILTER];
            StoreU32(reply.Data, row.idWord);
            StoreU32(reply.Data + 4, row.maskWord);
            reply.Len = 8;
            break;
    }
    return reply;
}

// A write shorter than its value, or with a value the adapter cannot take, is acknowledged like
// any other but changes nothing: the protocol has no negative acknowledgement.
void AdapterState::HandleWrite(const CAN_msg& request, bool* serialBaudChanged) {
    const uint8_t* value = request.Data;
    const int length = request.Len;
    switch (request.ID) {
        case CMD_ART:
        case CMD_ABOM:
            if (length >= 1) {
                (request.ID == CMD_ART ? settings_.art : settings_.abom) = value[0] != 0;
            }
            break;
        case CMD_CAN_BITRATE:
            if (length >= 4 && LoadU32(value) != 0) settings_.bitRate = LoadU32(value);
            break;
        case CMD_USART_BAUD:
            if (length >= 4 && LoadU32(value) != 0 && LoadU32(value) != settings_.serialBaud) {
                settings_.serialBaud = LoadU32(value);
                if (serialBaudChanged != nullptr) *serialBaudChanged = true;
            }
            break;
        case CMD_FACTORY_RESET:
            if (length >= 4 && LoadU32(value) == 1) FactoryReset();
            break;
        default:
            if (IsFilterCommand(request.ID) && length >= 8) {
                FilterRow& row = settings_.filters[request.ID - CMD_FILTER];
                row.idWord = LoadU32(value);
                row.maskWord = LoadU32(value + 4);
            }
            break;
    }
}

// With no row enabled the adapter passes everything: a fresh or factory-reset adapter must show
// the whole bus, and enabling a first row is what narrows it.
bool AdapterState::Accepts(const CAN_msg& frame) const {
    bool anyEnabled = false;
    const bool frameExtended = frame.Fmt != 0;
    for (const FilterRow& row : settings_.filters) {
        if ((row.idWord & kFilterEnabled) == 0) continue;
        anyEnabled = true;
        const bool rowExtended = (row.idWord & kFilterExtended) != 0;
        if (rowExtended != frameExtended) continue;
        const uint32_t width = rowExtended ? kExtendedIdMask : kStandardIdMask;
        const uint32_t mask = row.maskWord & width;
        if ((frame.ID & mask) == (row.idWord & mask)) return true;
    }
    return !anyEnabled;
}

void AdapterState::FactoryReset() {
    const AdapterSettings defaults;
    settings_.bitRate = defaults.bitRate;
    settings_.art = defaults.art;
    settings_.abom = defaults.abom;
    settings_.filters = defaults.filters;
}

}  // namespace korvex::sim
