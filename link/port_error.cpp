/*
 * Maps errno values from opening, locking and writing a port onto PortFault, and turns a filled
 * PortError into the single line shown to the user. DescribePortError picks the wording by fault;
 * the faults whose text depends on several fields go to Subject, NoPermission, Busy and Other,
 * which only read the PortError handed in. No state is kept, so the functions may be called from
 * any thread in any order.
 */
#include "port_error.h"

#include <cerrno>

namespace korvex {
namespace {

std::string Num(int n) { return std::to_string(n); }

// "设备 /dev/ttyUSB0", or for a broken COM link the link and where it leads.
std::string Subject(const PortError& e) {
    // A broken COM link is named by its port and where it leads rather than by a device path; port
    // 3 gives a text beginning with "COM3".
    if (!e.linkTarget.empty()) {
        return "COM" + Num(e.port) + " 的链接 " + e.device + " 指向的 " + e.linkTarget;
    }
    return "设备 " + e.device;
}

std::string NoPermission(const PortError& e) {
    const std::string subject = "没有权限打开 " + e.device;
    // With no known group, or a group owned by root, joining a group would not help, so the only
    // remedy offered is an administrator opening access.
    if (e.group.empty() || e.groupOwnedByRoot) {
        return subject + "（" + e.systemText +
               "）：请让管理员为该设备开放访问权限（例如按说明安装本程序的 udev 规则）。";
    }
    // The user is already listed in the group but the running session does not carry it yet, so
    // only a new login is asked for.
    if (e.userListedInGroup) {
        return subject + "：当前用户已加入 " + e.group +
               " 组，但要重新登录后才生效，请注销并重新登录。";
    }
    return subject + "：它属于 " + e.group + " 组，当前用户不在该组中。请运行 sudo usermod -aG " +
           e.group + " $USER，然后注销并重新登录。";
}

std::string Busy(const PortError& e) {
    // A holderPid of 0 or less means the holder was not found; the text still mentions
    // ModemManager's probing because that is the common case for a newly plugged adapter.
    if (e.holderPid <= 0) {
        return e.device +
               " 正被其他程序占用：请关闭占用它的程序后重试（新插入的适配器常会先被 "
               "ModemManager 探测几秒钟）。";
    }
    // ModemManager lets go of the port by itself after probing it; the rule keeps it away.
    if (e.holderName == "ModemManager") {
        return e.device + " 正被 ModemManager（进程 " + Num(e.holderPid) +
               "）探测：请稍候几秒再试；要让它以后不再探测适配器，请按说明安装 udev 规则。";
    }
    // Any other holder is named by its process number, with its name added in brackets when one
    // was found.
    std::string holder = "进程 " + Num(e.holderPid);
    if (!e.holderName.empty()) holder += "（" + e.holderName + "）";
    return e.device + " 正被" + holder + "占用：请关闭该程序后重试。";
}

std::string Other(const PortError& e) {
    // Falls back to a generic subject and a generic cause when the device or the system's text is
    // empty, and adds the error code only when it is nonzero.
    std::string text = e.device.empty() ? "系统错误" : e.device;
    text += "：" + (e.systemText.empty() ? std::string("未知错误") : e.systemText);
    if (e.systemError != 0) text += "（错误码 " + Num(e.systemError) + "）";
    return text + "。";
}

}  // namespace

// 0 gives kNone and every errno not listed below gives kOther, so callers can pass the value of
// any failed open or lock.
PortFault ClassifyOpenErrno(int error) {
    switch (error) {
        case 0:
            return PortFault::kNone;
        case EACCES:
        case EPERM:
            return PortFault::kNoPermission;
        case EBUSY:
        case EWOULDBLOCK:  // the lock another program of ours holds
            return PortFault::kBusy;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
        case EIO:  // a serial node whose hardware is not there
            return PortFault::kDeviceGone;
        case ENOTTY:
        case EISDIR:
            return PortFault::kNotSerial;
        default:
            return PortFault::kOther;
    }
}

// Permission and busy errors have no write case here and become kOther; EPIPE joins the
// device-gone group.
PortFault ClassifyWriteErrno(int error) {
    switch (error) {
        case 0:
            return PortFault::kNone;
        case EIO:
        case ENXIO:
        case ENODEV:
        case EPIPE:
            return PortFault::kDeviceGone;
        case ETIMEDOUT:
            return PortFault::kWriteTimeout;
        default:
            return PortFault::kOther;
    }
}

// Every enumerator has a case; the return after the switch covers a value outside the enumeration.
std::string DescribePortError(const PortError& e) {
    switch (e.fault) {
        case PortFault::kNone:
            return {};
        case PortFault::kNoPortChosen:
            return "未选择串口：请先在串口设置中选择适配器所在的串口。";
        case PortFault::kNoSuchPort:
            return "COM" + Num(e.port) +
                   " 没有对应的串口设备：请确认适配器已插好，刷新串口列表后重新选择。";
        case PortFault::kDeviceGone:
            return Subject(e) +
                   " 已不存在或已断开：适配器可能已拔出，请重新插好，刷新串口列表后再打开串口。";
        case PortFault::kNotSerial:
            return Subject(e) + " 不是串口设备：请选择适配器所在的串口。";
        case PortFault::kNoPermission:
            return NoPermission(e);
        case PortFault::kBusy:
            return Busy(e);
        case PortFault::kBadBaud:
            return "波特率 " + Num(e.baud) + " 无效：请在串口设置中填写适配器的波特率。";
        case PortFault::kSettingsRefused:
            return e.device + " 的驱动不接受波特率 " + Num(e.baud) + "（" + e.systemText +
                   "）：请换一个波特率再试。";
        case PortFault::kNotOpen:
            return "串口未打开：请先打开串口。";
        case PortFault::kWriteTimeout:
            return "向 " + e.device +
                   " 写入超时：适配器没有接收数据，请检查它是否仍在工作、波特率是否一致。";
        case PortFault::kBadBitRate:
            // For this fault the baud field carries the CAN bit rate, not the serial rate.
            return "CAN 波特率 " + Num(e.baud) +
                   " 不是 slcan 适配器能设置的波特率：请在串口设置中选择 10000 到 1000000 "
                   "之间列出的一个。";
        case PortFault::kCommandRefused:
            return "适配器拒绝了命令 " + e.command +
                   "：请检查所选的 CAN 波特率是否受支持，或将适配器重新插拔后再试。";
        // Only the port number is used; the automatic choice sets this fault when both probes go
        // unanswered.
        case PortFault::kNoAnswer:
            return "COM" + Num(e.port) +
                   " 上的设备既不回答 slcan 的版本询问，也不回答 Korvex "
                   "适配器的询问：请检查串口波特率，或在串口设置中指定适配器类型。";
        case PortFault::kOther:
            return Other(e);
    }
    return Other(e);
}

}  // namespace korvex
