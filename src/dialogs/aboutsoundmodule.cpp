// konvel-sound.so: the About box's player, built as a module of its own (see aboutsound.h).
#include <QSoundEffect>

#include "dialogs/aboutsound.h"

namespace {

class EffectSound final : public AboutSound {
public:
    EffectSound() { m_effect.setObjectName(QStringLiteral("aboutSound")); }
    void play(const QUrl& source) override {
        m_effect.stop();
        m_effect.setSource(source);
        m_effect.play();
    }
    void stop() override { m_effect.stop(); }
    QUrl source() const override { return m_effect.source(); }
    bool isPlaying() const override { return m_effect.isPlaying(); }
    bool isLoading() const override { return m_effect.status() == QSoundEffect::Loading; }

private:
    QSoundEffect m_effect;
};

} // namespace

extern "C" Q_DECL_EXPORT AboutSound* konvelCreateAboutSound() {
    return new EffectSound;
}
