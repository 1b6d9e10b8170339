#include "EditorTestSupport.h"

namespace editortest
{
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, const Press& press)
    {
        const auto down = press.downPosition.x < 0.0f ? position : press.downPosition;
        const auto time = juce::Time ((juce::int64) press.timeMs);

        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, press.modifiers,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, time, down, time, press.clicks, press.dragged);
    }

    void mouseDown (juce::Component& component, juce::Point<float> position, const Press& press)
    {
        component.mouseDown (mouseEvent (component, position, press));
    }

    void mouseDrag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, const Press& press)
    {
        auto dragPress = press;
        dragPress.downPosition = from;
        dragPress.dragged = true;
        component.mouseDrag (mouseEvent (component, to, dragPress));
    }

    void mouseUp (juce::Component& component, juce::Point<float> position, const Press& press)
    {
        auto upPress = press;

        // A release reports the buttons that were down, as JUCE does.
        if (! upPress.modifiers.isAnyMouseButtonDown())
            upPress.modifiers = upPress.modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);

        component.mouseUp (mouseEvent (component, position, upPress));
    }

    void click (juce::Component& component, juce::Point<float> position, const Press& press)
    {
        mouseDown (component, position, press);
        mouseUp (component, position, press);
    }

    void mouseMove (juce::Component& component, juce::Point<float> position)
    {
        Press move;
        move.modifiers = {};
        component.mouseMove (mouseEvent (component, position, move));
    }

    juce::Image snapshot (juce::Component& component, juce::Rectangle<int> area)
    {
        return component.createComponentSnapshot (area.isEmpty() ? component.getLocalBounds() : area, true, 1.0f);
    }

    juce::Image snapshot (juce::Component& component, float scale)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }

    int countPixelsDifferentFrom (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto clipped = area.getIntersection (image.getBounds());
        int count = 0;

        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        {
            for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                const auto differs = std::abs ((int) c.getRed() - (int) colour.getRed()) > tolerance
                                  || std::abs ((int) c.getGreen() - (int) colour.getGreen()) > tolerance
                                  || std::abs ((int) c.getBlue() - (int) colour.getBlue()) > tolerance
                                  || std::abs ((int) c.getAlpha() - (int) colour.getAlpha()) > tolerance;
                count += differs ? 1 : 0;
            }
        }

        return count;
    }
}
