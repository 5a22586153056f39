/*
 * Keeps one process-wide card door behind a mutex. The first CardDeviceDoor call creates a udisks2
 * client unless a door was set before. Reset makes the next call create a fresh one.
 */
#include "platform/DeviceDoor.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/UdisksClient.h"

namespace corvid {

namespace {

std::mutex doorMutex;
// This flag is kept apart from door being null, so a door set to nullptr stays null instead of
// being replaced by a udisks2 client.
bool doorSet = false;
std::shared_ptr<IDeviceDoor> door;

} // namespace

std::shared_ptr<IDeviceDoor> CardDeviceDoor() {
    std::lock_guard<std::mutex> lock(doorMutex);
    if (!doorSet) {
        door = std::make_shared<CUdisksClient>();
        doorSet = true;
    }
    return door;
}

void SetCardDeviceDoor(std::shared_ptr<IDeviceDoor> replacement) {
    std::lock_guard<std::mutex> lock(doorMutex);
    door = std::move(replacement);
    doorSet = true;
}

void ResetCardDeviceDoor() {
    std::lock_guard<std::mutex> lock(doorMutex);
    door.reset();
    doorSet = false;
}

std::string CardAccessFailureText(int error) {
    std::string text = std::strerror(error);
    if (error == EACCES || error == EPERM) text += "; " + std::string(kCardAccessAdvice);
    return text;
}

} // namespace corvid
