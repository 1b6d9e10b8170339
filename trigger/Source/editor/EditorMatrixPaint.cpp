// Matrix view painting of the plug-in editor.
#include "PluginEditor.h"

#include "EditorFont.h"
#include "editor/EditorMetrics.h"

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using namespace editormetrics;

namespace
{
    // Both tables are indexed by slot in getMatrixSlotColour, so each needs exactly
    // matrixSlotCount entries; the first set colours the active slot and its menu column, the
    // second the slot buttons of the other slots.
    const juce::uint32 activeColours[Processor::matrixSlotCount] { 0xffe75959, 0xfff0dd8a, 0xff91ee85, 0xffdc88eb };
    const juce::uint32 inactiveColours[Processor::matrixSlotCount] { 0xff5a2424, 0xff3f3a24, 0xff294126, 0xff3d2641 };

    const juce::Colour darkRed (0xff8f2f2f);
    const juce::Colour ivory (0xfff6f1e2);
    const juce::Colour cellBase (0xff06080c);
    const juce::Colour cellLine (0xff1e222a);

    // Copied out of the cell so the mutex is released before anything is drawn; the defaults
    // describe an empty, enabled cell.
    struct CellFlags
    {
        bool occupied = false, missing = false, enabled = true;
    };

    // One cell of a slot's playing matrix under one short hold of matrixMutex (never held across cells).
    CellFlags readCellFlags (const Processor& processor, int slot, int column, int row)
    {
        const std::lock_guard<std::mutex> lock (processor.matrixMutex);
        const auto& cell = processor.matrixSlots[(size_t) slot].playingState().at (column, row);
        return { cell.occupied, Processor::isMissingCell (cell), cell.enabled };
    }

    // Reads the live value of a parameter in the processor's tree; an ID the tree does not hold
    // gives 0, which shapeVelocityCurve draws as a straight line.
    float readPlainParameter (const Processor& processor, const char* parameterID)
    {
        if (auto* value = processor.parameters.getRawParameterValue (parameterID))
            return value->load();

        return 0.0f;
    }

    // JUCE's drop-shadow blur of a width x height rectangle, padded by radius + 1 on every side; made again only
    // when the size or radius changes (a new UI scale).
    void prepareGlowStamp (Editor::GlowStamp& stamp, float width, float height, int radius)
    {
        // The mask is the cache key check: an invalid mask always rebuilds, and any change of
        // width, height or radius, compared exactly, rebuilds too.
        if (stamp.mask.isValid() && stamp.width == width && stamp.height == height && stamp.radius == radius)
            return;

        // Example: radius 4 gives pad 5, so a 30.4 x 20 rectangle makes a 41 x 30 image (ceil 31
        // plus 10, and 20 plus 10).
        const auto pad = radius + 1;
        const auto imageWidth = (int) std::ceil (width) + 2 * pad;
        const auto imageHeight = (int) std::ceil (height) + 2 * pad;

        // The solid rectangle sits pad pixels in from every edge so the blur can spread without
        // being cut off at the image border.
        juce::Image shape (juce::Image::SingleChannel, imageWidth, imageHeight, true);
        {
            juce::Graphics g (shape);
            g.setColour (juce::Colours::white);
            g.fillRect (juce::Rectangle<float> ((float) pad, (float) pad, width, height));
        }

        // drawForImage blurs the shape's alpha into this second cleared image with no offset; the
        // result is the mask drawGlowStamp tints.
        juce::Image mask (juce::Image::SingleChannel, imageWidth, imageHeight, true);
        {
            juce::Graphics g (mask);
            juce::DropShadow (juce::Colours::white, radius, {}).drawForImage (g, shape);
        }

        // Storing the size and radius with the mask lets later paints at the same scale skip the
        // rebuild.
        stamp = { mask, width, height, radius };
    }

    // The glow of a rectangle of the stamp's size at `area`'s position.
    void drawGlowStamp (juce::Graphics& g, const Editor::GlowStamp& stamp, juce::Rectangle<float> area, juce::Colour colour)
    {
        // Nothing to draw when the stamp was never prepared or the colour is fully transparent.
        if (! stamp.mask.isValid() || colour.getAlpha() == 0)
            return;

        // Only area's top-left is used: the mask is shifted back by pad so its rectangle lands
        // there, so area must have the stamp's size for the glow to fit.
        const auto pad = (float) (stamp.radius + 1);
        g.setColour (colour);
        // With the alpha-fill flag set, the single-channel mask acts as the alpha of the current
        // colour.
        g.drawImageTransformed (stamp.mask, juce::AffineTransform::translation (area.getX() - pad, area.getY() - pad), true);
    }
}

//==============================================================================
// Canvas order: background and logo, the content layer (faded out under the information panel and the browser),
// then the panels' backdrops. The child components draw over all of it.
void Editor::paint (juce::Graphics& g)
{
    // A host may give the editor more room than its scale's size (a maximized window): the picture keeps that size
    // in the corner the layout fills, and the room around it is plain black, as JUCE's own wrappers paint around
    // an editor (a picture stretched over all of it would be a ghost of the editor behind the real one).
    const auto pictureArea = scaledRect ({ 0, 0, designWidth, designHeight }).getIntersection (getLocalBounds());

    // Only when the component is larger than the scaled design does the black fill run, and the
    // excluded region keeps it off the picture.
    if (pictureArea != getLocalBounds())
    {
        // Restoring the state undoes the excluded region so everything after can draw inside the
        // picture again.
        juce::Graphics::ScopedSaveState outside (g);
        g.excludeClipRegion (pictureArea);
        g.fillAll (juce::Colours::black);
    }

    // The glows drawn later keep the quality the picture asked for.
    if (backgroundImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto area = pictureArea.toFloat();
        // The background image is drawn stretched over the picture area through the callback's own
        // Graphics; area is captured by value.
        backdrop.draw (g, area.getBottomRight(), 1.0f, [this, area] (juce::Graphics& cache)
        {
            cache.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            cache.drawImage (backgroundImage, area);
        });
    }
    else
    {
        // Without a background image the whole component is black, picture area included.
        g.fillAll (juce::Colours::black);
    }

    // The logo.
    if (logoDrawable != nullptr)
        logoDrawable->drawWithin (g, scaledRect ({ logoPosition.x, logoPosition.y, 156, 46 }).toFloat(),
                                  juce::RectanglePlacement::centred, 1.0f);

    // The content, faded out under the information panel and the browser.
    const auto infoFade = unitClamp (infoPanelAlpha);
    const auto browserFade = unitClamp (sampleBrowserAlpha);
    // The stronger fade wins rather than the two multiplying: an information fade of 0.3 and a
    // browser fade of 0.7 leave an opacity of 0.3.
    const auto contentOpacity = 1.0f - juce::jmax (infoFade, browserFade);

    // Below this the layer and all five content draws are skipped, so a fully covered content
    // costs nothing.
    if (contentOpacity > 0.001f)
    {
        // One layer fades the content as a whole, so overlapping glows and cells blend with each
        // other first and are then faded together.
        g.beginTransparencyLayer (contentOpacity);

        // Each part is drawn only when the layout gave it bounds.
        if (! matrixBounds.isEmpty())
            drawMatrix (g);
        if (! velocityCurveBounds.isEmpty())
            drawVelocityCurvePanel (g);
        if (! indicatorPanelBounds.isEmpty())
            drawStatusIndicators (g, indicatorPanelBounds);
        if (! scopeBounds.isEmpty())
            drawScope (g, scopeBounds);
        if (! meterBounds.isEmpty())
            drawGainMeters (g, meterBounds);

        // Must pair with the beginTransparencyLayer above, or the layer stays open for the panels
        // drawn after.
        g.endTransparencyLayer();
    }

    // The information panel.
    if (infoFade > 0.001f && ! contentAreaBounds.isEmpty())
        drawInformationPanel (g, infoFade);

    // The browser's backdrop.
    if (browserFade > 0.001f && ! browserPanelBounds.isEmpty())
        drawBrowserBackdrop (g, browserFade);

    // The instance-link overlay's backdrop.
    if (instanceLinkOverlayOpen && ! instanceLinkOverlayBounds.isEmpty())
        drawInstanceLinkBackdrop (g);
}

// The slot goes through limitSlotIndex before it indexes either table.
juce::Colour Editor::getMatrixSlotColour (int slot, bool active) const
{
    const auto index = (size_t) Processor::limitSlotIndex (slot);
    return juce::Colour (active ? activeColours[index] : inactiveColours[index]);
}

float Editor::shapeVelocityCurve (float t, float curve) noexcept
{
    // curve == curve is false only for NaN, which is treated as 0, a straight line; other values
    // are clamped to -1..1.
    const auto limitedCurve = curve == curve ? juce::jlimit (-1.0f, 1.0f, curve) : 0.0f;
    const auto amount = std::abs (limitedCurve);
    const auto position = unitClamp (t);

    // Near-zero curves return the clamped input unchanged.
    if (amount < 0.0001f)
        return position;

    // The exponent runs from 1 to 5. Example with t 0.5: curve 0.5 gives exponent 3 and 1 - 0.5^3
    // = 0.875, bowing up; curve -0.5 gives 0.5^3 = 0.125, bowing down. t 0 always maps to 0 and t
    // 1 to 1.
    const auto exponent = 1.0f + 4.0f * amount;
    return limitedCurve > 0.0f ? 1.0f - std::pow (1.0f - position, exponent) : std::pow (position, exponent);
}

//==============================================================================
// The active slot's 12 x 5 cells, its velocity-range line and the drop, drag or clear outline.
void Editor::drawMatrix (juce::Graphics& g)
{
    constexpr auto columns = Processor::matrixVelocityColumns;
    constexpr auto rows = Processor::matrixRoundRobinRows;

    const auto s = getUiScale();
    // k is the stroke width of every outline, line and slash in the matrix.
    const auto k = (float) lineUnit (s);

    // Inputs.
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    const auto muted = audioProcessor.slotMuted[slot].load (std::memory_order_relaxed);
    const auto accent = getMatrixSlotColour (slot, true);

    int firstLoaded = 0, endLoaded = 0;
    const auto hasRange = getLoadedMatrixVelocityStepRange (firstLoaded, endLoaded);

    // Called before rangeVisibleStartColumn and rangeVisibleEndColumn are read, since the range
    // line and the cell strengths use them.
    if (hasRange)
        ensureMatrixRangeVisibleColumns (0);

    // Clamped to 0..columns so the range loop and inRange never address a column outside the grid.
    const auto rangeStart = juce::jlimit (0, columns, rangeVisibleStartColumn);
    const auto rangeEnd = juce::jlimit (0, columns, rangeVisibleEndColumn);
    // Half-open: rangeEnd itself is outside the range.
    const auto inRange = [rangeStart, rangeEnd] (int column) { return rangeStart <= column && column < rangeEnd; };

    const auto layout = computeMatrixLayout (matrixBounds, s);
    // A gap comes before the first cell and between cells; column 2 starts at originX + gap + 2 *
    // (cellWidth + gap).
    const auto cellAt = [&layout] (int column, int row)
    {
        return juce::Rectangle<float> (layout.originX + layout.gap + (float) column * (layout.cellWidth + layout.gap),
                                       layout.originY + layout.gap + (float) row * (layout.cellHeight + layout.gap),
                                       layout.cellWidth, layout.cellHeight);
    };

    // Read once for the whole matrix, so every cell is coloured by the same curve.
    const auto curve = readPlainParameter (audioProcessor, "velocityCurve");

    // Column ranks: loaded columns count 0, 1, 2, ... from the left.
    std::array<int, columns> ranks;
    // Counts loaded columns; it becomes the divisor of the colour position below.
    int rankedColumns = 0;

    for (int column = 0; column < columns; ++column)
    {
        // Columns with no occupied cell keep -1 and never advance the count. Example: loaded
        // columns 1, 4 and 9 get ranks 0, 1 and 2.
        ranks[(size_t) column] = -1;

        for (int row = 0; row < rows; ++row)
        {
            if (readCellFlags (audioProcessor, slot, column, row).occupied)
            {
                ranks[(size_t) column] = rankedColumns++;
                break;
            }
        }
    }

    // Every cell has the same size, so the glows and the "?" are prepared once.
    const auto bodyInset = byScale (s, 0.8f, 1.2f, 1.6f);
    // Never less than one line unit, so the marks always stay inside the outline.
    const auto markInset = juce::jmax (k, byScale (s, 2.0f, 3.0f, 4.0f));
    // Cell (0, 0) stands for every cell because all cells share one size.
    const auto sampleCell = cellAt (0, 0);
    const auto sampleBody = sampleCell.reduced (bodyInset);
    const auto sampleInner = sampleCell.reduced (k);
    // The steady glow follows the body (inset by bodyInset) with a smaller radius.
    prepareGlowStamp (cellGlowStamp, sampleBody.getWidth(), sampleBody.getHeight(), byScale (s, 3, 4, 6));
    // The flash glow follows the area inside the outline with a larger radius.
    prepareGlowStamp (cellFlashStamp, sampleInner.getWidth(), sampleInner.getHeight(), byScale (s, 4, 6, 8));
    // The question mark's size follows the cell but has a floor for small cells.
    const auto questionFont = makeEditorFont (juce::jmax (0.58f * sampleCell.reduced (markInset).getHeight(),
                                                          byScale (s, 7.0f, 10.5f, 14.0f)), juce::Font::bold);
    const juce::String questionMark ("?");

    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const auto cell = cellAt (column, row);
            const auto cellFlags = readCellFlags (audioProcessor, slot, column, row);

            // Base; an empty cell is only its outline.
            g.setColour (cellBase);
            // Every cell, empty or not, gets the dark base first.
            g.fillRect (cell);

            if (! cellFlags.occupied)
            {
                // A muted slot's empty cells get a fainter outline.
                g.setColour (muted ? cellLine.withAlpha ((juce::uint8) 0x7a) : cellLine);
                g.drawRect (cell, k);
                continue;
            }

            // Gold for the softest loaded column to dark red for the loudest, bent by the velocity curve.
            const auto rank = ranks[(size_t) column];
            // Ranks spread over 0..1: with three loaded columns the positions are 0, 0.5 and 1; a
            // single loaded column stays at 0, the gold end.
            const auto position = (rank >= 0 && rankedColumns >= 2) ? (float) rank / (float) (rankedColumns - 1) : 0.0f;
            // Missing cells take one fixed colour and ignore the column's position and the curve.
            const auto colour = cellFlags.missing ? juce::Colour (0xffe05b45)
                                                  : gold.interpolatedWith (darkRed, shapeVelocityCurve (position, curve));

            // Strength: weaker out of range, disabled or muted.
            const auto columnInRange = inRange (column);
            // In range and enabled 1, enabled outside 0.28, disabled inside 0.58, disabled outside
            // 0.34; muting then multiplies, so an enabled in-range cell of a muted slot comes out
            // at 0.34.
            const auto baseStrength = cellFlags.enabled ? (columnInRange ? 1.0f : 0.28f) : (columnInRange ? 0.58f : 0.34f);
            const auto strength = baseStrength * (muted ? 0.34f : 1.0f);

            // Glow and body.
            const auto body = cell.reduced (bodyInset);
            drawGlowStamp (g, cellGlowStamp, body, atAlpha (colour, (cellFlags.enabled ? 0.6f : 0.34f) * strength));
            // The body is a translucent fill over the glow; a disabled body's colour is pulled a
            // third of the way toward the base.
            g.setColour (atAlpha (cellFlags.enabled ? colour : colour.interpolatedWith (cellBase, 0.34f), 0.28f * strength));
            g.fillRect (body);

            // Cell outline.
            g.setColour (atAlpha (colour, 0.85f * juce::jmax (strength, 0.22f)));
            // The outline keeps at least 0.22 of its strength so even the weakest loaded cell
            // stays distinct from an empty one.
            g.drawRect (cell, k);

            // Dimming of everything that would not play as it stands.
            if (! (columnInRange && cellFlags.enabled && ! muted))
            {
                // Muting decides alone when set; otherwise an enabled cell reaching here is out of
                // range (0.62) and a disabled one is darker inside the range than outside.
                const auto factor = muted ? (columnInRange ? 0.44f : 0.60f)
                                          : (cellFlags.enabled ? 0.62f : (columnInRange ? 0.30f : 0.46f));
                g.setColour (atAlpha (juce::Colour (0xff05070a), factor));
                // The dimming stays inside the outline, so the outline drawn before keeps its
                // colour.
                g.fillRect (cell.reduced (k));
            }

            const auto mark = cell.reduced (markInset);

            // Disabled: an inner outline and a slash rising to the right.
            if (! cellFlags.enabled)
            {
                g.setColour (atAlpha (colour.interpolatedWith (ivory, 0.18f), columnInRange ? 0.72f : 0.48f));
                g.drawRect (mark, k);
                // Inset by k at both ends, from the bottom-left corner of the mark to its
                // top-right.
                g.drawLine (mark.getX() + k, mark.getBottom() - k, mark.getRight() - k, mark.getY() + k, k);
            }

            // Missing: a cross and "?".
            if (cellFlags.missing)
            {
                // The same colour as ivory with a lower alpha when the slot is muted.
                g.setColour (juce::Colour (muted ? 0x6bf6f1e2 : 0xebf6f1e2));
                g.drawLine (mark.getX(), mark.getY(), mark.getRight(), mark.getBottom(), k);
                g.drawLine (mark.getX(), mark.getBottom(), mark.getRight(), mark.getY(), k);
                g.setFont (questionFont);
                // r turns the float mark into whole pixels because drawFittedText takes an integer
                // rectangle.
                g.drawFittedText (questionMark, { r (mark.getX()), r (mark.getY()), r (mark.getWidth()), r (mark.getHeight()) },
                                  juce::Justification::centred, 1);
            }

            // Hit flash.
            const auto flash = unitClamp (matrixCellFlash[(size_t) (row * columns + column)]);

            // Flashes show only on cells that would play: unmuted slot and column in range; the
            // array is read at row * columns + column.
            if (! muted && columnInRange && flash > 0.001f)
            {
                // The flash colour is the cell's colour lifted toward white, drawn as a glow plus
                // a faint fill.
                const auto flashColour = colour.interpolatedWith (juce::Colours::white, 0.35f);
                const auto inner = cell.reduced (k);
                drawGlowStamp (g, cellFlashStamp, inner, atAlpha (flashColour, 0.8f * flash));
                g.setColour (atAlpha (flashColour, 0.35f * flash));
                g.fillRect (inner);
            }
        }
    }

    // The velocity range: a line over its columns in the margin above row 0, broken at the gaps.
    if (hasRange)
    {
        // Hover blends the line from a slight to a stronger lightening and raises its alpha from
        // 0.48 to 0.92; muting then scales it by 0.42.
        const auto hover = unitClamp (rangeHandleHoverAlpha);
        const auto colour = accent.interpolatedWith (ivory, 0.1f).interpolatedWith (accent.interpolatedWith (ivory, 0.38f), hover);
        g.setColour (atAlpha (colour, (0.48f + 0.44f * hover) * (muted ? 0.42f : 1.0f)));
        // Half a line above the grid's rounded top edge, so the stroke sits in the margin and does
        // not cover row 0.
        const auto y = roundHalfAway (layout.originY) - k / 2.0f;

        for (int column = rangeStart; column < rangeEnd; ++column)
        {
            const auto x = cellAt (column, 0).getX();
            // Each segment spans only its column's cell width, which leaves the gaps between
            // columns open.
            g.drawLine (x, y, x + layout.cellWidth, y, k);
        }
    }

    // The outline: files dragged over an unmuted slot, else a cell drag's target, else the Alt clear.
    const juce::Rectangle<float> gridOutline ((float) r (layout.originX + k), (float) r (layout.originY + k),
                                              (float) juce::jmax (0, r (layout.gridWidth - 2.0f * k)),
                                              (float) juce::jmax (0, r (layout.gridHeight - 2.0f * k)));

    // Only one outline is drawn: a file drop over an unmuted slot wins over a cell drag, which
    // wins over the clear modifier.
    if (matrixDropHighlight && ! muted)
    {
        g.setColour (juce::Colour (0xf2d5bf7a));
        g.drawRect (gridOutline, k);
    }
    else if (cellDragActive && Processor::isValidMatrixCell (cellDragTarget.first, cellDragTarget.second))
    {
        const auto target = cellAt (cellDragTarget.first, cellDragTarget.second);
        // The drag target's outline sits one line inside the cell, rounded to whole pixels, and is
        // stroked twice as thick.
        const juce::Rectangle<float> outline ((float) r (target.getX() + k), (float) r (target.getY() + k),
                                              (float) juce::jmax (0, r (layout.cellWidth - 2.0f * k)),
                                              (float) juce::jmax (0, r (layout.cellHeight - 2.0f * k)));
        // cellDragCopies picks which of the two colours the target outline gets.
        g.setColour (juce::Colour (cellDragCopies ? 0xeb8ac4d6 : 0xebd5bf7a));
        g.drawRect (outline, 2.0f * k);
    }
    else if (matrixClearModifierActive)
    {
        g.setColour (juce::Colour (0xf2dd4a4a));
        g.drawRect (gridOutline, k);
    }
}

//==============================================================================
void Editor::drawVelocityCurvePanel (juce::Graphics& g) const
{
    const auto s = getUiScale();
    const auto k = (float) lineUnit (s);
    const auto& b = velocityCurveBounds;

    // Frame.
    const auto corner = byScale (s, 3.0f, 4.5f, 6.0f);
    g.setColour (juce::Colour (0x18000000));
    g.fillRoundedRectangle (b.toFloat(), corner);
    g.setColour (juce::Colour (0xff2b4f63));
    g.drawRoundedRectangle (b.toFloat(), corner, k);

    // Title.
    const auto titleSize = byScale (s, 8, 12, 16);
    // The title row takes no more than the panel's height.
    const auto titleHeight = juce::jmin (b.getHeight(), titleSize);
    g.setFont (makeEditorFont ((float) titleSize, juce::Font::plain));
    g.setColour (juce::Colour (0xcc86c1d9));
    g.drawFittedText ("VEL CURVE", { b.getX(), b.getY(), b.getWidth(), titleHeight }, juce::Justification::centred, 1);

    // Plot box under the title.
    const auto padX = byScale (s, 8, 12, 16);
    const auto padY = byScale (s, 7, 10, 14);
    const auto drop = byScale (s, 4, 6, 8);
    const auto left = (float) (b.getX() + padX);
    const auto plotWidth = (float) juce::jmax (0, b.getWidth() - 2 * padX);
    // What the height leaves after the title and both paddings, never negative.
    const auto rest = juce::jmax (0, b.getHeight() - titleHeight - 2 * padY);
    // The drop is taken out of that rest, shifting the plot down: a rest of 50 with a drop of 6
    // leaves a 44-pixel plot; a rest below the drop leaves a plot of height 0.
    const auto top = b.getY() + titleHeight + padY + juce::jmin (rest, drop);
    const auto plotHeight = (float) (rest - juce::jmin (rest, drop));
    const auto bottom = (float) top + plotHeight;

    // Baseline.
    const auto baselineY = roundHalfAway (bottom);
    g.setColour (juce::Colour (0xff1f2630));
    g.drawLine (left, baselineY, left + plotWidth, baselineY, k);

    // The curve with its glow.
    const auto curve = readPlainParameter (audioProcessor, "velocityCurve");
    juce::Path path;
    // The path starts at the bottom-left corner because the curve maps 0 to 0 for every curve
    // value.
    path.startNewSubPath (left, bottom);

    // 80 straight segments stand in for the curve across the plot width.
    for (int i = 1; i <= 80; ++i)
    {
        const auto t = (float) i / 80.0f;
        path.lineTo (left + t * plotWidth, bottom - shapeVelocityCurve (t, curve) * plotHeight);
    }

    // The blurred shadow is drawn first so the sharp stroke lies over it.
    juce::DropShadow (juce::Colour (0x7386c1d9), byScale (s, 3, 4, 6), {}).drawForPath (g, path);
    g.setColour (juce::Colour (0xf286c1d9));
    g.strokePath (path, juce::PathStrokeType (byScale (s, 2.0f, 3.0f, 4.0f), juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));
}

//==============================================================================
// The panel a click on the logo opens over the matrix and the scope: the logo and the version.
void Editor::drawInformationPanel (juce::Graphics& g, float alpha) const
{
    const auto s = getUiScale();
    const auto k = (float) lineUnit (s);

    // The panel.
    const auto panel = contentAreaBounds.toFloat().reduced (18.0f * s, 14.0f * s).reduced (14.0f * s, 8.0f * s);
    const auto corner = byScale (s, 10.0f, 15.0f, 20.0f);
    g.setColour (atAlpha (juce::Colour (0xfff2e8d1), 0.18f * alpha));
    g.fillRoundedRectangle (panel, corner);
    g.setColour (atAlpha (gold, 0.45f * alpha));
    g.drawRoundedRectangle (panel, corner, k);

    // Its padded interior.
    const auto padX = byScale (s, 16, 24, 32);
    const auto padY = byScale (s, 14, 21, 28);
    // Rounded panel edges minus the padding, with width and height never below 0.
    const juce::Rectangle<int> inner (r (panel.getX()) + padX, r (panel.getY()) + padY,
                                      juce::jmax (0, r (panel.getWidth()) - 2 * padX),
                                      juce::jmax (0, r (panel.getHeight()) - 2 * padY));

    // The logo.
    const auto logoHeight = byScale (s, 40, 60, 80);

    if (logoDrawable != nullptr)
        logoDrawable->drawWithin (g, inner.withHeight (logoHeight).toFloat(), juce::RectanglePlacement::centred, alpha);

    // The version under the logo.
    const auto used = juce::jmin (inner.getHeight(), logoHeight + byScale (s, 8, 12, 16));
    g.setFont (makeEditorFont (byScale (s, 12.0f, 18.0f, 24.0f), juce::Font::plain));
    g.setColour (atAlpha (ivory, 0.95f * alpha));
    g.drawFittedText ("Version 0.9.5", { inner.getX(), inner.getY() + used, inner.getWidth(),
                                         juce::jmin (inner.getHeight() - used, byScale (s, 20, 30, 40)) },
                      juce::Justification::centred, 1);
}

void Editor::drawBrowserBackdrop (juce::Graphics& g, float alpha) const
{
    const auto s = getUiScale();
    const auto k = (float) lineUnit (s);
    const auto corner = byScale (s, 3.0f, 4.5f, 6.0f);
    const auto panel = browserPanelBounds.toFloat();

    // The panel.
    g.setColour (atAlpha (juce::Colour (0xff171612), 0.96f * alpha));
    g.fillRoundedRectangle (panel, corner);
    g.setColour (atAlpha (gold, 0.45f * alpha));
    g.drawRoundedRectangle (panel, corner, k);

    // The BIN's backdrop.
    if (sampleBrowserOpen && ! binListBounds.isEmpty())
    {
        const auto bin = binListBounds.toFloat();
        g.setColour (atAlpha (cellBase, 0.82f * alpha));
        g.fillRoundedRectangle (bin, corner);
        g.setColour (atAlpha (cellLine, 0.95f * alpha));
        g.drawRoundedRectangle (bin, corner, k);
        g.setColour (atAlpha (darkRed, 0.3f * alpha));
        // A second, darker outline one line inside the BIN with a smaller corner.
        g.drawRoundedRectangle (bin.reduced (k), byScale (s, 2.0f, 3.0f, 4.0f), k);
    }

    // The drop highlight.
    if (binDropHighlight)
    {
        // The drop highlight is drawn inside the panel's border, not over it.
        const auto inset = byScale (s, 3.0f, 4.5f, 6.0f);
        g.setColour (atAlpha (gold, 0.88f * alpha));
        g.drawRoundedRectangle (panel.reduced (inset), corner, byScale (s, 1.0f, 2.0f, 3.0f));
    }
}

void Editor::drawInstanceLinkBackdrop (juce::Graphics& g) const
{
    const auto s = getUiScale();
    const auto corner = byScale (s, 6.0f, 9.0f, 12.0f);
    const auto area = instanceLinkOverlayBounds.toFloat();

    // The link overlay's backdrop uses fixed alphas; unlike the other panels it is not faded.
    g.setColour (juce::Colour (0x36f2e8d1));
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colour (0x80d5bf7a));
    g.drawRoundedRectangle (area, corner, (float) lineUnit (s));
}

juce::Rectangle<int> Editor::getContentFadeArea() const
{
    // The panels' borders are stroked on their edges, half outside.
    const auto border = byScale (getUiScale(), 2, 3, 4);
    // The border allowance covers the half of each panel's stroke that lies outside its bounds.
    auto area = contentAreaBounds.getUnion (browserPanelBounds).expanded (border);

    // Each drawn part that has bounds is added, so the area covers all the content a fade changes.
    for (const auto& part : { matrixBounds, velocityCurveBounds, indicatorPanelBounds, scopeBounds, meterBounds })
        if (! part.isEmpty())
            area = area.getUnion (part);

    // Clipped to the component so a caller can repaint the area directly.
    return area.getIntersection (getLocalBounds());
}
