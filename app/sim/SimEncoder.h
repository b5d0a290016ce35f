// The simulated encoder: with [Config] Reader = sim (the default) the card library works on the
// virtual card store, and the serial encoders are answered by pardova-encoder-sim on a
// pseudo-terminal linked at <store>/encoder.tty, which the card library takes as the encoder's port.
#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace pardova {

// The store folder the settings name: [Config] SimStore, default <program folder>/sim.
QString SimulatorStore();
// True when the settings choose the simulated encoder.
bool SimulatedEncoderInUse();

// Starts pardova-encoder-sim when the simulated encoder is in use, and ends it when destroyed.
class SimulatedEncoder {
public:
    // The simulator is the one beside the program unless another is named.
    explicit SimulatedEncoder(const QString &simulator = {});
    ~SimulatedEncoder();
    SimulatedEncoder(const SimulatedEncoder &) = delete;
    SimulatedEncoder &operator=(const SimulatedEncoder &) = delete;
    bool running() const;

private:
    std::unique_ptr<QProcess> process_;
};

}  // namespace pardova
